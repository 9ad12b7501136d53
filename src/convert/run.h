// The whole life of a conversion run: banner, configuration, work directories, version gate,
// the two conversions and the closing lines, ended through one exit path that restores the
// console, closes every table and gives the exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "ui/screen.h"

namespace dorva::convert {

// How a run that did not complete came to its end.
struct RunEnd {
  int status = 0;
  // The step of the main sequence that ran out of memory; empty for any other stop.
  std::string_view out_of_memory_in;
};

// The steps of the run that other modules provide. Any of them may end the run with StopRun.
class RunSteps {
 public:
  virtual ~RunSteps() = default;
  // Reads READER.INI and gives the version marker (empty when the file has none).
  virtual std::string LoadConfiguration(std::string_view file_name) = 0;
  // True when the base, import and extract directories are all there.
  virtual bool CheckWorkDirectories() = 0;
  // Makes this run the only one on the installation until it ends, or ends the run.
  virtual void LockInstallation() = 0;
  // Ends the run when two files in the base or a work directory are one DOS name: a run
  // would find one where it means the other.
  virtual void CheckNames() = 0;
  // Finishes or undoes a table swap that an earlier run left half done.
  virtual void RecoverInterruptedSwaps() = 0;
  virtual void ConvertAreaList() = 0;
  virtual void ConvertMessageBases() = 0;
  // Closes the rebuilt areas table that ConvertAreaList left open.
  virtual void CloseAreasTable() = 0;
  // After the closing lines: what could not be converted as usual, the warnings again, the
  // bases named but absent, and the run's summary.
  virtual void ReportCarriedOver() = 0;
  // After a run that did not complete: a line of advice when the configuration points at
  // something the operator can put right.
  virtual void ExplainStop() {}
  // After a stop (a declined question, an error, a signal, memory run out) with its exit
  // status: the open line ended and one closing line that tells what state the tables are in.
  virtual void ReportStop(const RunEnd& end) = 0;
  // The exit chain after the exit handler: every open table closed, then files released. A
  // table that cannot be closed cleanly has shown its error line and fails the run.
  virtual Status CloseAllTables() = 0;
  // After a stop, once every table is closed: the table being built is removed unless a
  // swap journal names it, and the installation is unlocked.
  virtual void RemoveUnfinishedTable() = 0;
};

inline constexpr std::string_view kVersion96 = "DORVA96";
// The DOS name of the file a run holds the installation by, in the base directory.
inline std::string LockFileName(std::string_view base_directory) {
  return std::string(base_directory) + "\\CONVERT.LCK";
}

// True while the version marker, upper-cased, sorts below "DORVA96".
bool NeedsConversion(std::string_view version_marker);

// Runs the main sequence and the exit path; returns the exit status. A step that runs out of
// memory ends the run as an error does (status 2). `restore_terminal`
// puts the terminal back as it was before the run (cursor, modes) once the screen is final.
int RunConverter(ui::Screen& screen, RunSteps& steps,
                 const std::function<void()>& restore_terminal);

}  // namespace dorva::convert
