#include "platform/console/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console/terminal_restore.h"

namespace dorva::console {

namespace {

// Counts only ever grow; a reader compares them with what it saw last.
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void Wake() {
  if (wake_pipe[1] < 0) return;
  [[maybe_unused]] const auto written = write(wake_pipe[1], "!", 1);  // full: awake already
}

extern "C" void NoteContinue(int) {
  const int saved_errno = errno;
  ResumeTerminalNow();
  continued = continued + 1;
  Wake();
  errno = saved_errno;
}

extern "C" void NoteResize(int) {
  const int saved_errno = errno;
  resized = resized + 1;
  Wake();
  errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

// The terminal is put back before the process stops, as the shell expects to find it; the
// stop itself is the default action, so the shell sees the job stopped by Ctrl+Z. A continue
// that came while the terminal was being put back (the shell may see the job stopped before
// this process is) has already taken the terminal up again: the process then does not stop.
extern "C" void SuspendNow(int signal_number) {
  const int saved_errno = errno;
  const std::sig_atomic_t continues_before = continued;
  RestoreTerminalNow();
  std::signal(signal_number, SIG_DFL);
  if (continued == continues_before) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal_number);
  }
  // Continued: NoteContinue has run, or runs once this handler returns.
  Install(signal_number, SuspendNow);
  errno = saved_errno;
}

}  // namespace

void InstallTerminalSignals() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;  // a wait then ends at the next key instead
  }
  Install(SIGTSTP, SuspendNow);
  Install(SIGCONT, NoteContinue);
  Install(SIGWINCH, NoteResize);
}

int TerminalSignalWakeFd() { return wake_pipe[0]; }

void DrainTerminalSignalWakeFd() {
  char bytes[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

std::uint32_t ContinuedCount() { return static_cast<std::uint32_t>(continued); }
std::uint32_t ResizedCount() { return static_cast<std::uint32_t>(resized); }

TerminalSize SignalTerminalWatch::size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace dorva::console
