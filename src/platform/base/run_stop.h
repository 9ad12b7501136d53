// Any module may end the run. A stop travels as a value to the one exit path of the
// program (the converter's main, or a test standing in for it), which restores the console,
// closes every table and sets the exit status.
#pragma once

namespace dorva {

// The exit statuses of the converter.
enum ExitStatus : int {
  kExitCompleted = 0,    // conversion completed, or nothing left to convert
  kExitStopped = 1,      // stopped by the operator or by the configuration
  kExitFileError = 2,    // a table-engine or file error
  kExitSignalled = 128,  // 128 + N: stopped by signal N
  kExitNoMemory = 203,   // no memory for the text buffers at start
};

// Thrown by StopRun and caught only by the exit path; never caught anywhere else.
struct RunStop {
  int status;
};

[[noreturn]] inline void StopRun(int status) { throw RunStop{status}; }

}  // namespace dorva
