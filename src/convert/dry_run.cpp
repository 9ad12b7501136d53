#include "convert/dry_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "convert/installation_survey.h"
#include "convert/run.h"
#include "config/configuration.h"
#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_names.h"
#include "db/table_swap.h"
#include "platform/base/run_stop.h"
#include "platform/xbase/engine_error.h"

namespace dorva::convert {

namespace {

std::string Kibibytes(std::uint64_t bytes) {
  return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// The work directories as the directory check would find them. False when a run could not
// get past the check.
bool SurveyDirectories(FileSystem& files, const config::Configuration& configuration,
                       Findings& findings) {
  bool usable = true;
  for (const std::string* directory :
       {&configuration.base_directory, &configuration.import_directory,
        &configuration.extract_directory}) {
    if (db::FileExists(files, *directory)) continue;
    if (!directory->empty() && files.NativePath(*directory).empty()) {
      findings.Failure("Directory \"" + *directory + "\" is missing and cannot be created here. " +
                       files.MissingDriveHint(*directory));
      usable = false;
    } else {
      findings.Note("Directory \"" + *directory +
                    "\" is missing: a run asks to create it, and stops if that is declined.");
    }
  }
  return usable;
}

void SurveyInstallation(FileSystem& files, const config::Configuration& configuration,
                        MessageText& text, Findings& findings) {
  if (!SurveyDirectories(files, configuration, findings)) return;
  const std::string& base = configuration.base_directory;
  if (files.NativePath(base + "\\").empty()) {
    findings.Failure("The tables would lie in \"" + base + "\\\", which names nothing here. " +
                     files.MissingDriveHint(base + "\\"));
    return;
  }
  const std::string lock_name = LockFileName(base);
  if (files.LockedElsewhere(lock_name)) {
    findings.Failure("Another dorva-convert is working on this installation (it holds " +
                     lock_name +
                     "): a run now stops, changing nothing. Check again once it "
                     "has ended.");
    return;
  }
  const std::vector<std::string> shared = SharedNameLines(files, configuration);
  for (const std::string& line : shared) findings.Failure("A run would fail: " + line + ".");
  if (!shared.empty()) return;
  if (db::FileExists(files, db::TablePath(base, db::kTemporaryName, ".JNL"))) {
    const Status recoverable = db::TableSwap(files, base).Recoverable();
    if (!recoverable.ok()) {
      findings.Failure("A run would fail: " +
                       xbase::HalcyonErrorLine(xbase::FileFailure(
                           xbase::kReadWriteFailed, recoverable, recoverable.path(),
                           "an interrupted table swap cannot be finished")) +
                       ".");
      return;
    }
    findings.Note("An interrupted table exchange is recorded in " +
                  db::TablePath(base, db::kTemporaryName, ".JNL") + ": a run finishes it first.");
  }
  const std::string marker = configuration.version_marker;
  if (!NeedsConversion(marker)) {
    findings.Note("LASTUPDATE \"" + marker +
                  "\" does not sort below DORVA96: the databases count as converted, and a run "
                  "changes no table.");
    return;
  }
  findings.Note("LASTUPDATE \"" + marker + "\" sorts below DORVA96: a run converts.");
  const std::vector<std::string> bases = NamedMessageBases(files, base, findings);
  if (findings.any_failure()) return;
  std::vector<std::string> surveyed;
  for (const auto& name : bases) {
    if (std::find(surveyed.begin(), surveyed.end(), name) != surveyed.end()) continue;
    surveyed.push_back(name);
    SurveyMessageBase(files, base, name, text, findings);
  }
  // A table the survey found damaged is named already.
  if (const auto obstacle = FindObstacle(files, base, bases); obstacle && !findings.any_failure()) {
    findings.Failure("A run would fail: " + xbase::HalcyonErrorLine(*obstacle) + ".");
  }
  const std::uint64_t needed = SpaceNeeded(files, base, bases);
  const auto free = files.FreeBytes(base + "\\.");
  const std::uint64_t reclaimable = ReclaimableBytes(files, base);
  const std::string left_over =
      reclaimable == 0 ? ""
                       : " (with " + Kibibytes(reclaimable) +
                             " that a stopped run left under the temporary names, which a run "
                             "deletes first)";
  if (!free) {
    findings.Note("Disk space: a run needs about " + Kibibytes(needed) +
                  "; what is free cannot be told.");
  } else if (*free + reclaimable < needed) {
    findings.Failure("Disk space: a run needs about " + Kibibytes(needed) + ", and only " +
                     Kibibytes(*free + reclaimable) + " are free" + left_over + ".");
  } else {
    findings.Note("Disk space: a run needs about " + Kibibytes(needed) + ", and " +
                  Kibibytes(*free + reclaimable) + " are free" + left_over + ".");
  }
}

}  // namespace

int RunDryRun(FileSystem& files, ui::Screen& screen, MessageText& text) {
  screen.WriteWideLine("Checking the installation; nothing is changed.");
  Findings findings;
  try {
    const config::Configuration configuration =
        config::LoadConfiguration(files, screen, "READER.INI");
    SurveyInstallation(files, configuration, text, findings);
  } catch (const RunStop&) {
    findings.Failure("READER.INI cannot be read: a run stops at once.");
  } catch (const std::bad_alloc&) {
    findings.Failure("Out of memory: the check cannot finish, and a run would find no more.");
  }
  for (const Finding& finding : findings.list()) screen.WriteWideLine(finding.text);
  if (findings.any_failure()) {
    screen.WriteWideLine("Verdict: a run would fail.");
    return kExitFileError;
  }
  screen.WriteWideLine("Verdict: a run would complete.");
  return kExitCompleted;
}

}  // namespace dorva::convert
