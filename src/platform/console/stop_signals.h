// SIGINT, SIGTERM and SIGHUP end the run in order: their handlers only note the signal, and
// the run stops at its next check with exit status 128 + the signal number. Should a second
// signal come before that, the terminal is put back and the process dies of it at once.
#pragma once

#include <string_view>

struct termios;

namespace dorva::console {

// Installs the handlers, without restarting interrupted reads. A reader of the output that
// goes away (SIGPIPE) is ignored: the run carries on rather than die between two files. An
// abrupt end through std::terminate puts the terminal back as a second signal does.
void InstallStopSignals();

// The signal noted so far, or 0.
int PendingStopSignal();

// Ends the run with StopRun(128 + N) once signal N has been noted; otherwise returns.
void StopIfSignalled();

// What the second signal puts back before the process dies: the modes of the terminal on
// `fd`, and a sequence that resets the terminal's display (at most 63 bytes). Cleared again
// once the terminal has been restored in order.
void SetEmergencyTerminalModes(int fd, const termios& modes);
void SetEmergencyResetSequence(std::string_view sequence);
void ClearEmergencyTerminalModes();
void ClearEmergencyResetSequence();

}  // namespace dorva::console
