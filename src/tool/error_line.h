// How a command of dorva-tool ends: its exit status, and the one line a failure is told in
// on standard error, "dorva-tool COMMAND: FILE: reason".
#pragma once

#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace dorva::tool {

inline constexpr int kToolOk = 0;
inline constexpr int kToolFault = 1;  // a fault found, or bad usage
inline constexpr int kToolFileError = 2;

// What follows "dorva-tool COMMAND: ": the file the status names, when it names one, then the
// reason: its message, or for an OS failure without one the system's words for the error.
// The engine's texts name their files themselves, and end with the system's words when a
// failed call lies behind them.
std::string ErrorText(const Status& error);

// The exit status a failure ends a command with: 1 for a fault (bad usage, a field or tag the
// table lacks, a damaged stream), 2 for a file that could not be read or written.
int ExitStatus(const Status& error);

// The error line on stderr, "dorva-tool: reason" for the program's own mistakes (no
// command), followed by `more` (a usage line and where the help is).
void ShowError(std::string_view command, const Status& error, std::string_view more = {});

// The error line, and the exit status it ends the command with.
int Fail(std::string_view command, const Status& error);

// The failure of a codec whose work area could not be had.
Status CodecMemoryShort();

}  // namespace dorva::tool
