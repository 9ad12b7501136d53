#include "convert/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/base/run_stop.h"

namespace dorva::convert {
namespace {

struct Lines : ui::ScreenObserver {
  std::vector<std::string> lines{""};
  void OnConsoleText(std::string_view t) override { lines.back() += t; }
  void OnConsoleLineEnd() override { lines.emplace_back(); }
  void OnDialogLine(std::string_view) override {}
  void OnScreenChanged() override {}
};

struct FakeSteps : RunSteps {
  ui::Screen& screen;
  std::string marker;
  bool directories_ok = true;
  int stop_in_area_list = -1;
  bool memory_runs_out_in_bases = false;
  Status closing;  // what closing every table gives
  bool complain_at_load = false;
  bool cursor_hidden_at_load = false;
  std::vector<std::string> calls;

  explicit FakeSteps(ui::Screen& s) : screen(s) {}
  std::string LoadConfiguration(std::string_view name) override {
    calls.push_back("load " + std::string(name));
    cursor_hidden_at_load = !screen.cursor_visible();
    if (complain_at_load) {
      screen.WriteLine("*** File READER.INI not found!");
      StopRun(kExitStopped);
    }
    return marker;
  }
  bool CheckWorkDirectories() override {
    calls.push_back("directories");
    return directories_ok;
  }
  void LockInstallation() override { calls.push_back("lock"); }
  void CheckNames() override { calls.push_back("names"); }
  void RecoverInterruptedSwaps() override { calls.push_back("recover"); }
  void ConvertAreaList() override {
    calls.push_back("areas");
    screen.Write("Converting \"DORVA\"...");
    if (stop_in_area_list >= 0) StopRun(stop_in_area_list);
    screen.WriteLine("ok.");
  }
  void ConvertMessageBases() override {
    calls.push_back("bases");
    if (memory_runs_out_in_bases) throw std::bad_alloc();
  }
  void CloseAreasTable() override { calls.push_back("close areas"); }
  void ReportCarriedOver() override { calls.push_back("report"); }
  Status CloseAllTables() override {
    // The exit handler has already put the console back when the tables close.
    calls.push_back(screen.cursor_visible() ? "close all" : "close all (cursor hidden)");
    tables_closed = true;
    return closing;
  }
  // What happens after a stop, apart from the calls above.
  std::vector<std::string> after_stop;
  bool tables_closed = false;
  void ReportStop(const RunEnd& end) override {
    after_stop.push_back("report stop " + std::to_string(end.status) +
                         (end.out_of_memory_in.empty()
                              ? ""
                              : ", out of memory " + std::string(end.out_of_memory_in)));
  }
  void RemoveUnfinishedTable() override {
    after_stop.push_back(tables_closed ? "remove unfinished" : "remove unfinished (tables open)");
  }
};

struct TestRun {
  ui::Screen screen;
  Lines lines;
  FakeSteps steps{screen};
  bool restored = false;
  int status = -1;
  TestRun() { screen.SetObserver(&lines); }
  void Go() { status = RunConverter(screen, steps, [this] { restored = true; }); }
};

const std::vector<std::string> kBanner = {
    "------------ DORVA DataBase Converter --------------------",
    "Converts All Old DORVA-95 DataBases to New DORVA-96 Format",
    "Written by the DORVA authors, December 1996", ""};

TEST(VersionGate, ConvertsOnlyWhileTheMarkerSortsBelowDorva96) {
  struct Case { const char* marker; bool convert; };
  for (auto [marker, convert] :
       {Case{"", true}, {"DORVA95", true}, {"dorva95", true}, {"DORVA", true}, {"DORVA9", true},
        {"DORVA96", false}, {"dorva96", false}, {"DoRvA96", false}, {"DORVA961", false},
        {"DORVA97", false}, {"DORVB", false}, {"\xE0", false}, {"DORVA9\xE0", false},
        {"CORVA99", true}}) {
    EXPECT_EQ(NeedsConversion(marker), convert) << '"' << marker << '"';
  }
}

TEST(RunConverter, ACompletedConversionRunsEveryStepInOrder) {
  TestRun run;
  run.steps.marker = "DORVA95";
  run.Go();
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(run.steps.calls,
            (std::vector<std::string>{"load READER.INI", "directories", "lock", "names", "recover",
                                      "areas", "bases", "close areas", "report", "close all"}));
  auto want = kBanner;
  want.insert(want.end(), {"Converting \"DORVA\"...ok.", "All Done.", "Start the READER.EXE now.",
                           ""});
  EXPECT_EQ(run.lines.lines, want);
  EXPECT_TRUE(run.restored);
  EXPECT_EQ(run.screen.cell(1, 1).attribute, 0x07);  // the banner is light grey on black
}

TEST(RunConverter, ReadsTheConfigurationWithTheCursorHiddenAndComplainsInBgOnB) {
  TestRun run;
  run.steps.complain_at_load = true;
  run.Go();
  EXPECT_EQ(run.status, kExitStopped);
  EXPECT_EQ(run.steps.calls, (std::vector<std::string>{"load READER.INI", "close all"}));
  EXPECT_TRUE(run.steps.cursor_hidden_at_load);
  EXPECT_EQ(run.lines.lines[4], "*** File READER.INI not found!");
  EXPECT_EQ(run.screen.cell(1, 5).attribute, ui::ColourFromSpec("BG/B"));
}

TEST(RunConverter, RefusesInTwoColoursWhenAlreadyConverted) {
  TestRun run;
  run.steps.marker = "dorva96";
  run.Go();
  EXPECT_EQ(run.status, kExitCompleted);
  auto want = kBanner;
  want.insert(want.end(), {"Error: DORVA Databases allready converted to DORVA-96 format!", ""});
  EXPECT_EQ(run.lines.lines, want);
  EXPECT_EQ(run.screen.cell(1, 5).attribute, 0x0F);  // "Error: "
  EXPECT_EQ(run.screen.cell(8, 5).attribute, 0x07);  // the message
  EXPECT_EQ(run.steps.calls.back(), "close all");
  EXPECT_EQ(std::count(run.steps.calls.begin(), run.steps.calls.end(), "areas"), 0);
}

TEST(RunConverter, DirectoriesRefusedEndTheRunWithStatus1AndNothingFurther) {
  TestRun run;
  run.steps.directories_ok = false;
  run.Go();
  EXPECT_EQ(run.status, kExitStopped);
  EXPECT_EQ(run.steps.calls,
            (std::vector<std::string>{"load READER.INI", "directories", "close all"}));
  auto want = kBanner;
  want.push_back("");
  EXPECT_EQ(run.lines.lines, want);
}

TEST(RunConverter, AStopDeepInsideGoesThroughTheExitHandlerWithItsStatus) {
  for (int status : {int{kExitStopped}, int{kExitFileError}, 128 + 2}) {
    TestRun run;
    run.steps.stop_in_area_list = status;
    run.Go();
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.steps.calls.back(), "close all");
    EXPECT_TRUE(run.restored);
    // The cell under the cursor is a light grey blank; the cursor is the normal one again.
    const int col = run.screen.cursor_column();
    const int row = run.screen.cursor_row();
    EXPECT_EQ(run.screen.cell(col, row), (ui::Cell{' ', 0x07}));
    EXPECT_EQ(col, 22);  // just behind the open progress line
    EXPECT_TRUE(run.screen.cursor_visible());
  }
}

TEST(RunConverter, AStopIsReportedAndRemovesTheUnfinishedTableOnceClosed) {
  struct Case {
    int stop;  // -1: none
    std::vector<std::string> after_stop;
  };
  const Case cases[] = {
      {-1, {}},
      {kExitStopped, {"report stop 1", "remove unfinished"}},
      {kExitFileError, {"report stop 2", "remove unfinished"}},
      {128 + 2, {"report stop 130", "remove unfinished"}},
      {128 + 15, {"report stop 143", "remove unfinished"}},
  };
  for (const Case& c : cases) {
    TestRun run;
    run.steps.stop_in_area_list = c.stop;
    run.Go();
    EXPECT_EQ(run.steps.after_stop, c.after_stop) << c.stop;
  }
  TestRun declined;
  declined.steps.directories_ok = false;
  declined.Go();
  EXPECT_EQ(declined.steps.after_stop,
            (std::vector<std::string>{"report stop 1", "remove unfinished"}));
}

// Memory that runs out ends the run as an error does, through the same exit path, and the
// closing line is told the step.
TEST(RunConverter, MemoryRunOutEndsTheRunAsAnErrorNamingTheStep) {
  TestRun run;
  run.steps.marker = "DORVA95";
  run.steps.memory_runs_out_in_bases = true;
  run.Go();
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_EQ(run.steps.calls.back(), "close all");
  EXPECT_EQ(run.steps.after_stop,
            (std::vector<std::string>{"report stop 2, out of memory converting the message bases",
                                      "remove unfinished"}));
  EXPECT_TRUE(run.restored);
  EXPECT_TRUE(run.screen.cursor_visible());
}

TEST(RunConverter, ATableThatCannotBeClosedFailsACompletedRunOnly) {
  struct Case {
    int stop;  // -1: the run completes
    int status;
  };
  for (const Case c : {Case{-1, kExitFileError}, Case{kExitStopped, kExitStopped},
                       Case{128 + 2, 128 + 2}}) {
    TestRun run;
    run.steps.marker = "DORVA95";
    run.steps.stop_in_area_list = c.stop;
    run.steps.closing = Status::Engine(1109, 28, "C:\\BASE\\DORVA.DBF: cannot be written");
    run.Go();
    EXPECT_EQ(run.status, c.status) << c.stop;
    EXPECT_EQ(run.steps.calls.back(), "close all");
    EXPECT_TRUE(run.restored);
  }
}

}  // namespace
}  // namespace dorva::convert
