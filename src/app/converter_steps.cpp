#include "app/converter_steps.h"

#include "app/area_list_conversion.h"
#include "app/message_base_conversion.h"
#include "config/work_directories.h"
#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_swap.h"
#include "platform/base/run_stop.h"

namespace dorva::app {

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
  return ui::Confirm(console_, 0, 0, " Create " + path + "? ");
}

void DialogTableQuestions::ReportCannotWorkWithout(const std::string& path) {
  ui::Beep(console_);
  ui::Beep(console_);
  ui::MessageBox(console_, "Sorry, can't work without \"" + path + "\"...", "Ok",
                 ui::kMessageBoxColour, ui::kAcknowledgementColour);
}

ConverterSteps::ConverterSteps(FileSystem& files, ui::Console& console, db::Engine& engine,
                               MessageText& text)
    : files_(files), console_(console), table_questions_(console), engine_(engine), text_(text) {}

std::string ConverterSteps::LoadConfiguration(std::string_view file_name) {
  configuration_ = config::LoadConfiguration(files_, console_.screen, file_name);
  engine_.SetDateStyle(4);
  engine_.SetEpoch(50);
  engine_.SetCentury(false);
  tables_.emplace(engine_, files_, table_questions_,
                  db::TableSettings{configuration_.base_directory, configuration_.area_order,
                                    configuration_.message_order});
  return configuration_.version_marker;
}

bool ConverterSteps::CheckWorkDirectories() {
  return config::CheckWorkDirectories(files_, console_, configuration_);
}

void ConverterSteps::RecoverInterruptedSwaps() {
  const db::SwapResult result = db::TableSwap(files_, configuration_.base_directory).Recover();
  if (result.ok()) return;
  console_.screen.WriteLine(
      db::HalcyonErrorLine({xbase::kReadWriteFailed, result.os_error,
                            result.file + ": an interrupted table swap cannot be finished"}));
  StopRun(kExitFileError);
}

Conversion& ConverterSteps::conversion() {
  if (!conversion_)
    conversion_.emplace(Conversion{engine_, files_, console_, *tables_, text_, warnings_, tally_});
  return *conversion_;
}

void ConverterSteps::ConvertAreaList() { app::ConvertAreaList(conversion()); }

void ConverterSteps::ConvertMessageBases() { app::ConvertMessageBases(conversion()); }

void ConverterSteps::CloseAreasTable() {
  engine_.Select("AREAS");
  engine_.CloseTable(true);
}

void ConverterSteps::ReportCarriedOver() {
  ui::Screen& screen = console_.screen;
  const std::vector<std::string>& warnings = warnings_.written();
  if (!warnings.empty()) {
    screen.WriteLine(std::to_string(warnings.size()) +
                     " memo(s) or area(s) could not be converted as usual; the warnings "
                     "above name them.");
    // They may have scrolled away with the bases: they are listed once more.
    screen.WriteLine("The warnings of this run:");
    for (std::size_t i = 0; i < warnings.size() && i < kWarningsListed; ++i) {
      screen.WriteLine(warnings[i]);
    }
    if (warnings.size() > kWarningsListed) {
      screen.WriteLine("... and " + std::to_string(warnings.size() - kWarningsListed) + " more, " +
                       std::to_string(warnings.size()) + " in all.");
    }
  }
  if (!tally_.absent_bases.empty()) {
    screen.WriteLine("Named in the areas table but not in the base directory: " +
                     NameList(tally_.absent_bases) + ".");
  }
  screen.WriteLine(SummaryLine(tally_));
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
    console_.screen.WriteLine(hint);
    return;
  }
}

void ConverterSteps::ReportStop(int status) {
  // Without READER.INI read, its own message has said all there is to say.
  if (!tables_) return;
  ui::Screen& screen = console_.screen;
  if (screen.cursor_column() != 1) screen.WriteLine();
  const std::string why = status >= kExitSignalled
                              ? "Stopped by signal " + std::to_string(status - kExitSignalled)
                          : status == kExitFileError ? "Stopped by the error above"
                                                     : "Stopped";
  if (tally_.converted.empty()) {
    screen.WriteLine(why + ": no table was converted; the tables are as they were.");
    return;
  }
  screen.WriteLine(why + ": already converted: " + NameList(tally_.converted) +
                   "; running dorva-convert again finishes the job.");
}

void ConverterSteps::CloseAllTables() { engine_.CloseAll(true); }

void ConverterSteps::RemoveUnfinishedTable() {
  if (!tables_) return;
  const std::string& directory = configuration_.base_directory;
  // A journal names the sets of a swap under way, which the next run finishes.
  if (db::FileExists(files_, db::TableSwap(files_, directory).JournalPath())) return;
  db::DeleteSet(files_, directory, kTemporaryName);
}

}  // namespace dorva::app
