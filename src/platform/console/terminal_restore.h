// What puts the terminal back when the program cannot do it in order (a second stop signal,
// std::terminate, Ctrl+Z), and what takes it up again when a stopped program continues. It
// is all set up beforehand, and the two actions are safe to run in a signal handler.
#pragma once

#include <string_view>

struct termios;

namespace dorva::console {

// The modes of the terminal on `fd` as they were before the program changed them.
void SetEmergencyTerminalModes(int fd, const termios& modes);
// The modes the program runs the terminal in, taken up again when it continues.
void SetRunningTerminalModes(const termios& modes);
// A sequence that resets the terminal's display (at most 63 bytes).
void SetEmergencyResetSequence(std::string_view sequence);
// Once the terminal has been restored in order.
void ClearEmergencyTerminalModes();
void ClearEmergencyResetSequence();

// Writes the reset sequence and puts the terminal's modes back. Async-signal-safe.
void RestoreTerminalNow();
// Puts the running modes back and drops the input typed meanwhile. Async-signal-safe.
void ResumeTerminalNow();

}  // namespace dorva::console
