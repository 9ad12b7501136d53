#include "platform/console/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace dorva::console {

namespace {

// Read by signal handlers: each part is complete before its flag says so.
struct EmergencyRestore {
  volatile std::sig_atomic_t have_modes = 0;
  volatile std::sig_atomic_t have_running_modes = 0;
  int fd = -1;
  termios modes{};
  termios running_modes{};
  volatile std::sig_atomic_t reset_length = 0;
  char reset[64] = {};
};
EmergencyRestore emergency;

}  // namespace

void SetEmergencyTerminalModes(int fd, const termios& modes) {
  emergency.have_modes = 0;
  emergency.have_running_modes = 0;
  emergency.fd = fd;
  emergency.modes = modes;
  emergency.have_modes = 1;
}

void SetRunningTerminalModes(const termios& modes) {
  emergency.have_running_modes = 0;
  emergency.running_modes = modes;
  emergency.have_running_modes = 1;
}

void SetEmergencyResetSequence(std::string_view sequence) {
  emergency.reset_length = 0;
  const auto length = std::min(sequence.size(), sizeof emergency.reset - 1);
  std::memcpy(emergency.reset, sequence.data(), length);
  emergency.reset_length = static_cast<std::sig_atomic_t>(length);
}

void ClearEmergencyTerminalModes() {
  emergency.have_running_modes = 0;
  emergency.have_modes = 0;
}

void ClearEmergencyResetSequence() { emergency.reset_length = 0; }

void RestoreTerminalNow() {
  if (emergency.reset_length > 0) {
    [[maybe_unused]] const auto written =
        write(STDOUT_FILENO, emergency.reset, static_cast<std::size_t>(emergency.reset_length));
  }
  if (emergency.have_modes) tcsetattr(emergency.fd, TCSANOW, &emergency.modes);
}

void ResumeTerminalNow() {
  if (!emergency.have_modes) return;
  if (emergency.have_running_modes) tcsetattr(emergency.fd, TCSANOW, &emergency.running_modes);
  tcflush(emergency.fd, TCIFLUSH);
}

}  // namespace dorva::console
