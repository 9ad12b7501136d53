#include "convert/run.h"

#include <new>

#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"

namespace dorva::convert {

namespace {

void WriteBanner(ui::Screen& screen) {
  screen.WriteLine("------------ DORVA DataBase Converter --------------------");
  screen.WriteLine("Converts All Old DORVA-95 DataBases to New DORVA-96 Format");
  screen.WriteLine("Written by the DORVA authors, December 1996");
  screen.WriteLine();
}

void Refuse(ui::Screen& screen) {
  screen.SetColours("W+/N");
  screen.Write("Error: ");
  screen.SetColours("W/N");
  screen.WriteLine("DORVA Databases allready converted to DORVA-96 format!");
}

// `step` names what the sequence is doing, for a step that runs out of memory.
int MainSequence(ui::Screen& screen, RunSteps& steps, std::string_view& step) {
  screen.SetColours("W/N");
  WriteBanner(screen);
  // The configuration is read, and any complaint about it written, with the cursor hidden
  // and in BG/B.
  screen.HideCursor();
  screen.SetColours("BG/B");
  step = "reading READER.INI";
  const std::string marker = steps.LoadConfiguration("READER.INI");
  step = "checking the work directories";
  if (!steps.CheckWorkDirectories()) return kExitStopped;
  // Nothing in the base directory changes before the lock is held.
  step = "locking the installation";
  steps.LockInstallation();
  step = "checking the file names";
  steps.CheckNames();
  // An interrupted swap is settled before anything else looks at the tables, even on a run
  // that goes on to refuse.
  step = "finishing an interrupted table swap";
  steps.RecoverInterruptedSwaps();
  screen.SetColours("W/N");
  if (!NeedsConversion(marker)) {
    Refuse(screen);
    return kExitCompleted;
  }
  step = "converting the areas table";
  steps.ConvertAreaList();
  step = "converting the message bases";
  steps.ConvertMessageBases();
  step = "closing the areas table";
  steps.CloseAreasTable();
  screen.WriteLine("All Done.");
  screen.WriteLine("Start the READER.EXE now.");
  step = "writing the closing lines";
  steps.ReportCarriedOver();
  return kExitCompleted;
}

// Leaves a light grey blank under the cursor and the normal cursor visible.
void ExitHandler(ui::Screen& screen) {
  const int column = screen.cursor_column();
  const int row = screen.cursor_row();
  screen.SetColours("W/N");
  screen.PutChar(column, row, ' ');
  screen.SetCursor(column, row);
  screen.ShowCursor();
}

}  // namespace

bool NeedsConversion(std::string_view version_marker) {
  // std::string compares bytes as unsigned values; a proper prefix sorts first.
  return UpperCase(version_marker) < kVersion96;
}

int RunConverter(ui::Screen& screen, RunSteps& steps,
                 const std::function<void()>& restore_terminal) {
  RunEnd end;
  std::string_view step;
  try {
    end.status = MainSequence(screen, steps, step);
  } catch (const RunStop& stop) {
    end.status = stop.status;
  } catch (const std::bad_alloc&) {
    // What the step held is freed by now; the tables it left open are closed below.
    end = {kExitFileError, step};
  }
  int status = end.status;
  const bool stopped = status != kExitCompleted;
  if (stopped) {
    try {
      steps.ExplainStop();
      steps.ReportStop(end);
    } catch (const std::bad_alloc&) {
      // Not even the closing line could be made; the tables are still closed and the
      // unfinished one removed.
    }
  }
  ExitHandler(screen);
  // A table that cannot be closed cleanly has reported itself; the run is a failure.
  if (!steps.CloseAllTables().ok() && status == kExitCompleted) status = kExitFileError;
  if (stopped) steps.RemoveUnfinishedTable();
  if (restore_terminal) restore_terminal();
  return status;
}

}  // namespace dorva::convert
