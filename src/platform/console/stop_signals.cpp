#include "platform/console/stop_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/base/run_stop.h"

namespace dorva::console {

namespace {

// The handler reads only what was set up before it could run, and calls only
// async-signal-safe functions: write, tcsetattr, signal, raise.
volatile std::sig_atomic_t pending_signal = 0;

struct EmergencyRestore {
  volatile std::sig_atomic_t have_modes = 0;
  int fd = -1;
  termios modes{};
  volatile std::sig_atomic_t reset_length = 0;
  char reset[64] = {};
};
EmergencyRestore emergency;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RestoreTerminalNow() {
  if (emergency.reset_length > 0) {
    [[maybe_unused]] const auto written =
        write(STDOUT_FILENO, emergency.reset, static_cast<std::size_t>(emergency.reset_length));
  }
  if (emergency.have_modes) tcsetattr(emergency.fd, TCSANOW, &emergency.modes);
}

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

void SetEmergencyTerminalModes(int fd, const termios& modes) {
  emergency.have_modes = 0;
  emergency.fd = fd;
  emergency.modes = modes;
  emergency.have_modes = 1;
}

void SetEmergencyResetSequence(std::string_view sequence) {
  emergency.reset_length = 0;
  const auto length = std::min(sequence.size(), sizeof emergency.reset - 1);
  std::memcpy(emergency.reset, sequence.data(), length);
  emergency.reset_length = static_cast<std::sig_atomic_t>(length);
}

void ClearEmergencyTerminalModes() { emergency.have_modes = 0; }
void ClearEmergencyResetSequence() { emergency.reset_length = 0; }

}  // namespace dorva::console
