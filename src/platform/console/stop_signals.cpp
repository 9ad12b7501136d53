#include "platform/console/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <exception>

#include "platform/base/run_stop.h"
#include "platform/console/terminal_restore.h"

namespace dorva::console {

namespace {

// The handler calls only async-signal-safe functions: write, tcsetattr, signal, raise.
volatile std::sig_atomic_t pending_signal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void RestoreTerminalAndTerminate() {
  RestoreTerminalNow();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

extern "C" void NoteStopSignal(int signal_number) {
  if (pending_signal == 0) {
    pending_signal = signal_number;
    return;
  }
  RestoreTerminalNow();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so that the run can stop
  for (int signal_number : kStopSignals) sigaction(signal_number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const std::terminate_handler previous = std::set_terminate(RestoreTerminalAndTerminate);
  if (previous != RestoreTerminalAndTerminate) previous_terminate = previous;
}

int PendingStopSignal() { return pending_signal; }

void StopIfSignalled() {
  if (pending_signal != 0) StopRun(128 + pending_signal);
}

}  // namespace dorva::console
