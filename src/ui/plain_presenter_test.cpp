#include "ui/plain_presenter.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::ui {
namespace {

struct PlainRun {
  std::string output;
  Screen screen;
  PlainPresenter presenter;
  explicit PlainRun(const console::Charset& charset = console::Charset::Utf8())
      : presenter([this](std::string_view text) { output += text; },
                  GlyphTable(charset, GlyphTable::Controls::kAsIs)) {
    screen.SetObserver(&presenter);
  }
};

TEST(PlainPresenter, WritesConsoleLinesWholeAfterTheDialogLinesThatCameBetween) {
  PlainRun run;
  run.screen.WriteLine("------------ DORVA DataBase Converter --------------------");
  run.screen.WriteLine();
  run.screen.Write("Converting \"DORVA\"...");
  run.screen.PutString(30, 11, "cells are not lines");
  run.screen.DialogLine(" Create BASE\\$$$$$$$$? ");
  run.screen.DialogLine("Yes Please.");
  EXPECT_EQ(run.output,
            "------------ DORVA DataBase Converter --------------------\n\n"
            " Create BASE\\$$$$$$$$? \nYes Please.\n");
  run.screen.Write("ok.");
  run.screen.WriteLine();
  EXPECT_EQ(run.output.substr(run.output.rfind("Yes Please.\n")),
            "Yes Please.\nConverting \"DORVA\"...ok.\n");
}

TEST(PlainPresenter, ShowsCodePage866AsUtf8) {
  PlainRun run;
  run.screen.WriteLine("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1");
  run.screen.DialogLine("\xC9\xCD\xBB");
  EXPECT_EQ(run.output, "Привет Ёё\n╔═╗\n");
}

TEST(PlainPresenter, WritesInTheTerminalsSetAndNeverBreaksALine) {
  PlainRun run(*console::Charset::Named("KOI8-R"));
  const std::string summary = "Summary: \x8F\xE0\xA8\xA2\xA5\xE2 " + std::string(150, 'x');
  run.screen.WriteWideLine(summary);
  run.screen.WriteLine(std::string(100, 'y'));
  run.screen.DialogLine("\xC9\xCD\xBB\t");
  EXPECT_EQ(run.output, "Summary: \xF0\xD2\xC9\xD7\xC5\xD4 " + std::string(150, 'x') + "\n" +
                            std::string(100, 'y') + "\n\xA5\xA0\xA8\t\n");
}

// A name the operator wrote may hold any byte: a control byte other than the tab is shown by
// its code, never sent to the terminal raw.
TEST(PlainPresenter, ShowsControlBytesByTheirCodes) {
  PlainRun run;
  run.screen.WriteLine(std::string("Directory \"BA\0SE\x1B[2J\x7F\"", 22));
  run.screen.DialogLine(" Create OUT\x01? ");
  EXPECT_EQ(run.output, "Directory \"BA<00>SE<1B>[2J<7F>\"\n Create OUT<01>? \n");
}

TEST(PlainPresenter, FinishWritesALineThatNeverEndedOnce) {
  PlainRun run;
  run.screen.Write("Converting \"TECH.DBF\" ... ");
  run.presenter.Finish();
  run.presenter.Finish();
  EXPECT_EQ(run.output, "Converting \"TECH.DBF\" ... \n");
}

}  // namespace
}  // namespace dorva::ui
