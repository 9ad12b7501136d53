// The terminal's own signals. Ctrl+Z (SIGTSTP) puts the terminal back as an abrupt end does
// and stops the process; SIGCONT takes up the running modes again, drops the keys typed
// before and during the stop, and is counted; SIGWINCH, a resize, is counted. The counts are
// read, not reset, so every party that must react sees each event.
#pragma once

#include <cstdint>

#include "platform/console/terminal_watch.h"

namespace dorva::console {

// Installs the three handlers, without restarting interrupted reads, so that a keyboard
// waiting for a key hears of them at once.
void InstallTerminalSignals();

// How many times the process continued after a stop, and was told of a resize.
std::uint32_t ContinuedCount();
std::uint32_t ResizedCount();

// A descriptor that turns readable when a terminal signal came, for a wait that must end on
// one (poll it with the input); -1 before InstallTerminalSignals. Drain it after it woke.
int TerminalSignalWakeFd();
void DrainTerminalSignalWakeFd();

// The watch on the terminal on `fd`, through the signals above.
class SignalTerminalWatch final : public TerminalWatch {
 public:
  explicit SignalTerminalWatch(int fd) : fd_(fd) {}
  std::uint32_t changes() const override { return ContinuedCount() + ResizedCount(); }
  TerminalSize size() const override;

 private:
  int fd_;
};

}  // namespace dorva::console
