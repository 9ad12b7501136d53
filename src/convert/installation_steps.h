// The steps of a conversion run as the real modules carry them out: READER.INI, the work
// directories, an interrupted swap, the two conversions and the closing of the tables.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversion_context.h"
#include "convert/run.h"
#include "config/configuration.h"
#include "db/console_port.h"
#include "db/engine.h"
#include "db/table_opening.h"
#include "text/message_text.h"
#include "ui/dialogs.h"

namespace dorva::convert {

// The engine's error lines on the screen, its bell and its wait for a key. An error line
// stands on a line of its own: a progress line still open ("Converting ... ") is ended
// first, and stays as far as it came.
class ScreenConsolePort final : public db::ConsolePort {
 public:
  explicit ScreenConsolePort(ui::Console& console) : console_(console) {}
  void WriteLine(std::string_view text) override {
    ui::Screen& screen = console_.screen;
    if (!text.empty() && screen.cursor_column() != 1) screen.WriteLine();
    screen.WriteLine(text);
  }
  void Bell() override { ui::Beep(console_); }
  void WaitKey() override { ui::ReadKey(console_); }

 private:
  ui::Console& console_;
};

// The table opening's questions as the dialogs ask them.
class DialogTableQuestions final : public db::TableQuestions {
 public:
  explicit DialogTableQuestions(ui::Console& console) : console_(console) {}
  bool ConfirmCreation(const std::string& path) override;
  void ReportCannotWorkWithout(const std::string& path) override;

 private:
  ui::Console& console_;
};

// The closing summary of a run: what it converted, copied, carried over and skipped.
std::string SummaryLine(const RunTally& tally);

// Where a run copies the old sets before it changes them; no target, no backup.
struct BackupPlan {
  FileSystem* target = nullptr;
  std::string directory;
};

class ConverterSteps final : public RunSteps {
 public:
  ConverterSteps(FileSystem& files, ui::Console& console, db::Engine& engine, MessageText& text,
                 BackupPlan backup = {}, CopyJobs jobs = {});

  std::string LoadConfiguration(std::string_view file_name) override;
  bool CheckWorkDirectories() override;
  void LockInstallation() override;
  void CheckNames() override;
  void RecoverInterruptedSwaps() override;
  void ConvertAreaList() override;
  void ConvertMessageBases() override;
  void CloseAreasTable() override;
  void ReportCarriedOver() override;
  void ExplainStop() override;
  void ReportStop(const RunEnd& end) override;
  Status CloseAllTables() override;
  void RemoveUnfinishedTable() override;

 private:
  Conversion& conversion();
  // Before the first table is built: the sets to rebuild must fit in what is free, and are
  // backed up when asked.
  void CheckFreeSpace(const std::vector<std::string>& bases);
  void BackUp(const std::vector<std::string>& bases);
  // What mends the cause of a stop where running again cannot; empty where it can, or
  // where nothing better is known.
  std::string Remedy(const RunEnd& end, const Status& failure);

  FileSystem& files_;
  ui::Console& console_;
  DialogTableQuestions table_questions_;
  db::Engine& engine_;
  MessageText& text_;
  std::unique_ptr<FileLock> lock_;  // one conversion at a time, held from LockInstallation on
  BackupPlan backup_;
  CopyJobs jobs_;
  config::Configuration configuration_;
  std::optional<db::TableOpening> tables_;
  std::optional<Conversion> conversion_;
  Warnings warnings_;
  RunTally tally_;
  bool stopped_ = false;                 // the run did not complete
  bool stopped_before_changes_ = false;  // by an obstacle found before the first change
  bool out_of_memory_ = false;
};

}  // namespace dorva::convert
