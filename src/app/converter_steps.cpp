#include "app/converter_steps.h"

#include "app/area_list_conversion.h"
#include "app/message_base_conversion.h"
#include "config/work_directories.h"
#include "db/table_swap.h"
#include "platform/xbase/engine_error.h"

namespace dorva::app {

bool DialogTableQuestions::ConfirmCreation(const std::string& path) {
  return ui::Confirm(console_, 0, 0, " Create " + path + "? ");
}

void DialogTableQuestions::ReportCannotWorkWithout(const std::string& path) {
  ui::RefusalBox(console_, "Sorry, can't work without \"" + path + "\"...");
}

ConverterSteps::ConverterSteps(FileSystem& files, ui::Console& console, db::Engine& engine,
                               MessageText& text)
    : files_(files), console_(console), table_questions_(console), engine_(engine), text_(text) {}

std::string ConverterSteps::LoadConfiguration(std::string_view file_name) {
  configuration_ = config::LoadConfiguration(files_, console_.screen, file_name);
  tables_.emplace(engine_, files_, table_questions_,
                  db::TableSettings{configuration_.base_directory, configuration_.area_order});
  return configuration_.version_marker;
}

bool ConverterSteps::CheckWorkDirectories() {
  return config::CheckWorkDirectories(files_, console_, configuration_);
}

void ConverterSteps::RecoverInterruptedSwaps() {
  const Status recovered = db::TableSwap(files_, configuration_.base_directory).Recover();
  if (recovered.ok()) return;
  engine_.Fail(xbase::FileFailure(xbase::kReadWriteFailed, recovered, recovered.path(),
                                  "an interrupted table swap cannot be finished"));
}

Conversion& ConverterSteps::conversion() {
  if (!conversion_) conversion_.emplace(Conversion{engine_, files_, console_, *tables_, text_, warnings_});
  return *conversion_;
}

void ConverterSteps::ConvertAreaList() { app::ConvertAreaList(conversion()); }

void ConverterSteps::ConvertMessageBases() { app::ConvertMessageBases(conversion()); }

void ConverterSteps::CloseAreasTable() {
  engine_.Select("AREAS");
  engine_.CloseTable(true);
}

void ConverterSteps::ReportCarriedOver() {
  if (warnings_.total() == 0) return;
  console_.screen.WriteLine(std::to_string(warnings_.total()) +
                            " memo(s) or area(s) could not be converted as usual; the warnings "
                            "above name them.");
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

Status ConverterSteps::CloseAllTables() { return engine_.CloseAll(true); }

}  // namespace dorva::app
