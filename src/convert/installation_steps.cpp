#include "convert/installation_steps.h"

#include <cerrno>

#include "config/work_directories.h"
#include "convert/area_list.h"
#include "convert/backup.h"
#include "convert/installation_survey.h"
#include "convert/message_base.h"
#include "convert/shown_names.h"
#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_swap.h"
#include "platform/base/run_stop.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::convert {

namespace {

constexpr std::size_t kWarningsListed = 50;

// Up to 50 names, then how many more.
std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kWarningsListed; ++i) {
    list += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > kWarningsListed) {
    list += " and " + std::to_string(names.size() - kWarningsListed) + " more";
  }
  return list;
}

// The file a failure names: an OS error's path, or the file an engine error's text starts
// with.
std::string FailedFile(const Status& failure) {
  if (failure.kind() == StatusKind::kOsError) return failure.path();
  const std::string& text = failure.message();
  return text.substr(0, text.find(": "));
}

}  // namespace

std::string SummaryLine(const RunTally& tally) {
  return "Summary: tables converted " + std::to_string(tally.converted.size()) +
         ", messages copied " + std::to_string(tally.messages_copied) +
         ", memos carried over unrepaired " + std::to_string(tally.memos_unrepaired) +
         ", memos emptied " + std::to_string(tally.memos_emptied) + ", area records skipped " +
         std::to_string(tally.area_records_skipped) + ", bases named but absent " +
         std::to_string(tally.absent_bases.size()) + ".";
}

bool DialogTableQuestions::ConfirmCreation(const std::string& path) {
  return ui::Confirm(console_, " Create " + path + "? ");
}

void DialogTableQuestions::ReportCannotWorkWithout(const std::string& path) {
  ui::RefusalBox(console_, "Sorry, can't work without \"" + path + "\"...");
}

ConverterSteps::ConverterSteps(FileSystem& files, ui::Console& console, db::Engine& engine,
                               MessageText& text, BackupPlan backup, CopyJobs jobs)
    : files_(files),
      console_(console),
      table_questions_(console),
      engine_(engine),
      text_(text),
      backup_(std::move(backup)),
      jobs_(jobs) {}

std::string ConverterSteps::LoadConfiguration(std::string_view file_name) {
  configuration_ = config::LoadConfiguration(files_, console_.screen, file_name);
  tables_.emplace(engine_, files_, table_questions_,
                  db::TableSettings{configuration_.base_directory, configuration_.area_order});
  return configuration_.version_marker;
}

bool ConverterSteps::CheckWorkDirectories() {
  return config::CheckWorkDirectories(files_, console_, configuration_);
}

void ConverterSteps::LockInstallation() {
  const std::string name = LockFileName(configuration_.base_directory);
  TakenLock taken = files_.Lock(name);
  if (!taken.ok()) {
    const int error = taken.status().os_error();
    // Where no file may be made, no run can change anything either: such a run goes on (to
    // refuse, or to fail at its first change) without the lock.
    if (error == EACCES || error == EROFS || error == EPERM) return;
    console_.screen.WriteWideLine("Error: the installation cannot be locked: " + name + ": " +
                                  SystemReason(error));
    StopRun(kExitFileError);
  }
  if (*taken == nullptr) {
    console_.screen.WriteWideLine(
        "Another dorva-convert is working on this installation (it holds " + name +
        "); nothing was changed. Run again once it has ended.");
    StopRun(kExitStopped);
  }
  lock_ = std::move(*taken);
}

void ConverterSteps::CheckNames() {
  const std::vector<std::string> lines = SharedNameLines(files_, configuration_);
  if (lines.empty()) return;
  for (const std::string& line : lines) console_.screen.WriteWideLine("Error: " + line + ".");
  console_.screen.WriteWideLine("Nothing was changed.");
  StopRun(kExitFileError);
}

void ConverterSteps::RecoverInterruptedSwaps() {
  const Status recovered = db::TableSwap(files_, configuration_.base_directory).Recover();
  if (recovered.ok()) return;
  engine_.Fail(xbase::FileFailure(xbase::kReadWriteFailed, recovered, recovered.path(),
                                  "an interrupted table swap cannot be finished"));
}

Conversion& ConverterSteps::conversion() {
  if (!conversion_)
    conversion_.emplace(
        Conversion{engine_, files_, console_, *tables_, text_, warnings_, tally_, jobs_});
  return *conversion_;
}

void ConverterSteps::ConvertAreaList() {
  Findings unused;  // the conversion reports skipped records itself
  const auto bases = NamedMessageBases(files_, configuration_.base_directory, unused);
  // What would stop the run half way is looked for before anything changes.
  if (const auto obstacle = FindObstacle(files_, configuration_.base_directory, bases)) {
    stopped_before_changes_ = true;
    engine_.Fail(*obstacle);
  }
  CheckFreeSpace(bases);
  BackUp(bases);
  IgnoreResult(
      db::DeleteFile(files_, db::TablePath(configuration_.base_directory, kWorkIndexName, ".cdx")),
      "an earlier run's work index, if any; the conversion builds it afresh");
  convert::ConvertAreaList(conversion());
}

void ConverterSteps::BackUp(const std::vector<std::string>& bases) {
  if (backup_.target == nullptr) return;
  std::vector<std::string> sets = bases;
  sets.push_back(std::string(kAreasTableName));
  const Result<int> copied = BackUpFileSets(files_, configuration_.base_directory, sets,
                                            *backup_.target, backup_.directory);
  if (!copied.ok()) {
    console_.screen.WriteWideLine("Error: the backup cannot be made: " +
                                  BackupFailureText(copied.status()) + "; nothing was changed.");
    StopRun(kExitFileError);
  }
  console_.screen.WriteWideLine("Backed up " + std::to_string(*copied) + " file(s) to " +
                                backup_.directory + ".");
}

void ConverterSteps::CheckFreeSpace(const std::vector<std::string>& bases) {
  const std::string& base = configuration_.base_directory;
  const std::uint64_t needed = SpaceNeeded(files_, base, bases);
  const auto free = files_.FreeBytes(base + "\\.");
  // What an earlier run left under the temporary names is deleted before the first table.
  if (!free || *free + ReclaimableBytes(files_, base) >= needed) return;
  const auto kib = [](std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024); };
  console_.screen.WriteWideLine("Error: not enough free disk space: the conversion needs about " +
                                kib(needed) + " KiB in \"" + base + "\", and " + kib(*free) +
                                " KiB are free; nothing was changed.");
  StopRun(kExitFileError);
}

void ConverterSteps::ConvertMessageBases() { convert::ConvertMessageBases(conversion()); }

void ConverterSteps::CloseAreasTable() {
  engine_.Select("AREAS");
  engine_.CloseTable(db::Sync::kToStorage);
}

void ConverterSteps::ReportCarriedOver() {
  ui::Screen& screen = console_.screen;
  const std::vector<std::string>& warnings = warnings_.written();
  if (!warnings.empty()) {
    screen.WriteWideLine(std::to_string(warnings.size()) +
                         " memo(s), field(s) or area(s) could not be converted as usual; the "
                         "warnings above name them.");
    // They may have scrolled away with the bases: they are listed once more.
    screen.WriteWideLine("The warnings of this run:");
    for (std::size_t i = 0; i < warnings.size() && i < kWarningsListed; ++i) {
      screen.WriteWideLine(warnings[i]);
    }
    if (warnings.size() > kWarningsListed) {
      screen.WriteWideLine("... and " + std::to_string(warnings.size() - kWarningsListed) +
                           " more, " + std::to_string(warnings.size()) + " in all.");
    }
  }
  if (!tally_.absent_bases.empty()) {
    screen.WriteWideLine("Named in the areas table but not in the base directory: " +
                         NameList(tally_.absent_bases) + ".");
  }
  screen.WriteWideLine(SummaryLine(tally_));
}

void ConverterSteps::ExplainStop() {
  if (!tables_) return;  // READER.INI was never read
  // The tables lie at the base directory and a backslash, so an empty one names a root.
  for (const std::string& path :
       {configuration_.base_directory + '\\', configuration_.import_directory,
        configuration_.extract_directory}) {
    if (path.empty()) continue;
    const std::string hint = files_.MissingDriveHint(path);
    if (hint.empty()) continue;
    console_.screen.WriteWideLine(hint);
    return;
  }
}

std::string ConverterSteps::Remedy(const RunEnd& end, const Status& failure) {
  if (!end.out_of_memory_in.empty()) {
    return "give dorva-convert more memory (ulimit -v), then run it again";
  }
  if (failure.ok()) return {};
  const std::string file = FailedFile(failure);
  const std::string shown = ShownPath(files_, file);
  if (failure.code() == xbase::kDamagedFile && failure.sub_code() != xbase::kDamagedIndex) {
    // Only a record count the file's size contradicts is repair's to mend.
    if (failure.sub_code() == xbase::kDamagedTable &&
        xbase::DbfFile::OpenCountingTheFile(files_, file).ok()) {
      return "mend it with dorva-tool repair " + shown + ", then run dorva-convert again";
    }
    return "put " + shown + " back from a backup, then run dorva-convert again";
  }
  switch (failure.os_error()) {
    case EACCES:
      return "give " + shown + " write permission (chmod u+w " + shown +
             "), then run dorva-convert again";
    case EPERM:
      return "make " + shown + " writable (an immutable file: chattr -i " + shown +
             "), then run dorva-convert again";
    case EROFS:
      return shown + " lies on a file system mounted read-only: convert a writable copy";
    case EEXIST:
      return "move " + shown +
             " away (it stands at a name the table's own file takes), then "
             "run dorva-convert again";
    default:
      return {};
  }
}

void ConverterSteps::ReportStop(const RunEnd& end) {
  stopped_ = true;
  out_of_memory_ = !end.out_of_memory_in.empty();
  const std::string remedy = Remedy(end, engine_.error());
  // The state of the tables is told once the conversion began, or when what stopped it was
  // looked for before the first change. Before that a stop has said why in its own line,
  // and only what mends it may be left to say.
  const bool tables_told = conversion_ || stopped_before_changes_;
  if (!tables_told && remedy.empty()) return;
  ui::Screen& screen = console_.screen;
  if (screen.cursor_column() != 1) screen.WriteLine();
  std::string why = end.status >= kExitSignalled
                        ? "Stopped by signal " + std::to_string(end.status - kExitSignalled)
                    : end.status == kExitFileError ? "Stopped by the error above"
                                                   : "Stopped";
  if (!end.out_of_memory_in.empty()) {
    why = "Stopped: out of memory while " + (tally_.in_progress.empty()
                                                 ? std::string(end.out_of_memory_in)
                                                 : "converting " + tally_.in_progress + ".DBF");
  }
  std::string line = why;
  if (tables_told) {
    line += tally_.converted.empty() ? ": no table was converted; the tables are as they were"
                                     : ": already converted: " + NameList(tally_.converted);
  }
  // Where running again cannot help, the line says what will.
  if (!remedy.empty()) {
    line += (tables_told ? "; " : ": ") + remedy;
  } else if (!tally_.converted.empty()) {
    line += "; running dorva-convert again finishes the job";
  }
  screen.WriteWideLine(line + ".");
}

Status ConverterSteps::CloseAllTables() {
  // Without memory the tables cannot be written; the one being built is removed anyway, and
  // the others were only read.
  if (out_of_memory_) {
    engine_.CloseAllUnwritten();
    return Status::Ok();
  }
  Status closed = engine_.CloseAll(db::Sync::kToStorage);
  // After a stop the lock is held until the unfinished table is gone.
  if (!stopped_) lock_.reset();
  return closed;
}

void ConverterSteps::RemoveUnfinishedTable() {
  // Only a conversion that began can have left files of its own; before that, what lies
  // under the temporary names is an earlier run's, or another run's.
  if (!conversion_) return lock_.reset();
  const std::string& directory = configuration_.base_directory;
  // The index files, with the drafts a write of them may have left ("~").
  for (const std::string_view base : {kWorkIndexName, kTemporaryName}) {
    IgnoreResult(db::DeleteFile(files_, db::TablePath(directory, base, ".cdx~")),
                 "a draft that is not there needs no removing");
  }
  IgnoreResult(db::DeleteFile(files_, db::TablePath(directory, kWorkIndexName, ".cdx")),
               "the work index is the run's own; one that stays is built afresh next time");
  // A journal names the sets of a swap under way, which the next run finishes. Every file
  // of the set goes, whichever of them the stop left.
  if (!db::FileExists(files_, db::TableSwap(files_, directory).JournalPath())) {
    for (const std::string_view extension : db::kSetExtensions) {
      IgnoreResult(db::DeleteFile(files_, db::TablePath(directory, kTemporaryName, extension)),
                   "the next run clears the temporary set again before it builds one");
    }
  }
  lock_.reset();
}

}  // namespace dorva::convert
