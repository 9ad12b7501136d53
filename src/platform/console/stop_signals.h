// SIGINT, SIGTERM and SIGHUP end the run in order: their handlers only note the signal, and
// the run stops at its next check with exit status 128 + the signal number. Should a second
// signal come before that, the terminal is put back (terminal_restore.h) and the process dies
// of it at once.
#pragma once

namespace dorva::console {

// Installs the handlers, without restarting interrupted reads. A reader of the output that
// goes away (SIGPIPE) is ignored: the run carries on rather than die between two files. An
// abrupt end through std::terminate puts the terminal back as a second signal does.
void InstallStopSignals();

// The signal noted so far, or 0.
int PendingStopSignal();

// Ends the run with StopRun(128 + N) once signal N has been noted; otherwise returns.
void StopIfSignalled();

}  // namespace dorva::console
