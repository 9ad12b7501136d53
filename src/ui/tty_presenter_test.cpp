#include "ui/tty_presenter.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::ui {
namespace {

struct TtyRun {
  std::string output;
  Screen screen;
  TtyPresenter presenter;
  explicit TtyRun(console::ColourDepth depth = console::ColourDepth::kSixteen)
      : presenter(screen, depth, [this](std::string_view text) { output += text; }) {
    screen.SetObserver(&presenter);
  }
  // What the next flush sends.
  std::string Flushed() {
    output.clear();
    presenter.Flush();
    return output;
  }
};

TEST(TtyPresenter, PaintsEveryCellFirstThenOnlyWhatChanged) {
  TtyRun run;
  EXPECT_EQ(run.output, "\x1b[0m\x1b[H\x1b[2J");  // the normal screen, not the alternate one
  const std::string first = run.Flushed();
  EXPECT_NE(first.find("\x1b[0;37;40m"), std::string::npos);
  EXPECT_EQ(std::count(first.begin(), first.end(), ' '), kColumns * kRows);
  EXPECT_EQ(run.Flushed(), "");

  run.screen.set_colour(0x1F);
  run.screen.PutString(10, 5, "AB");
  run.screen.PutChar(80, 25, 'Z');
  run.screen.SetCursor(3, 7);
  EXPECT_EQ(run.Flushed(),
            "\x1b[?25l"
            "\x1b[5;10H\x1b[0;97;44mAB"
            "\x1b[25;80HZ"
            "\x1b[7;3H\x1b[?25h");
  run.screen.HideCursor();
  EXPECT_EQ(run.Flushed(), "\x1b[?25l");
  run.screen.PutChar(10, 5, 'A');  // the same cell again changes nothing on the terminal
  EXPECT_EQ(run.Flushed(), "");
}

TEST(TtyPresenter, HoldsCellChangesUntilConsoleOutputOrTheKeyboardWaits) {
  TtyRun run;
  run.Flushed();
  run.output.clear();
  run.screen.PutString(1, 10, "cells");
  run.screen.HideCursor();
  EXPECT_EQ(run.output, "");
  run.screen.Write("Converting ");
  EXPECT_NE(run.output.find("cells"), std::string::npos);
  EXPECT_NE(run.output.find("Converting"), std::string::npos);
  run.Flushed();
  run.output.clear();
  run.screen.WriteLine("ok.");  // the screen tells of its cells only after the line
  EXPECT_NE(run.output.find("ok."), std::string::npos);
}

TEST(TtyPresenter, ShowsTheAttributesAsTheTerminalCan) {
  struct Case {
    console::ColourDepth depth;
    std::uint8_t attribute;
    const char* sgr;
  };
  for (auto [depth, attribute, sgr] : {
           Case{console::ColourDepth::kSixteen, 0x1F, "\x1b[0;97;44m"},
           {console::ColourDepth::kSixteen, 0x0C, "\x1b[0;91;40m"},
           {console::ColourDepth::kSixteen, 0x4F, "\x1b[0;97;41m"},
           {console::ColourDepth::kSixteen, 0xCF, "\x1b[0;97;101m"},
           {console::ColourDepth::kSixteen, 0x36, "\x1b[0;33;46m"},
           {console::ColourDepth::kEight, 0x1F, "\x1b[0;1;37;44m"},
           {console::ColourDepth::kEight, 0xCF, "\x1b[0;1;5;37;41m"},
           {console::ColourDepth::kEight, 0x08, "\x1b[0;1;30;40m"},
           {console::ColourDepth::kMonochrome, 0x70, "\x1b[0;7m"},
           {console::ColourDepth::kMonochrome, 0x1F, "\x1b[0;7;1m"},
           {console::ColourDepth::kMonochrome, 0x0E, "\x1b[0;1m"},
           {console::ColourDepth::kMonochrome, 0x08, "\x1b[0;2m"},
       }) {
    TtyRun run(depth);
    run.Flushed();
    run.screen.set_colour(attribute);
    run.screen.PutChar(2, 2, 'x');
    EXPECT_EQ(run.Flushed(), std::string("\x1b[?25l\x1b[2;2H") + sgr + "x\x1b[1;1H\x1b[?25h")
        << static_cast<int>(depth) << " " << static_cast<int>(attribute);
  }
}

TEST(TtyPresenter, ShowsCodePage866AsUnicodeAndControlCodesAsGlyphs) {
  TtyRun run;
  run.Flushed();
  run.screen.PutString(1, 1, "\xC9\xCD\xB7\x80\xEF\x01\x07\x7F");
  const std::string out = run.Flushed();
  EXPECT_NE(out.find("╔═╖Ая☺•⌂"), std::string::npos) << out;
  EXPECT_EQ(out.find('\a'), std::string::npos);
}

TEST(TtyPresenter, FinishShowsTheLastFrameAndLeavesTheCursorForTheShell) {
  TtyRun run;
  run.screen.HideCursor();
  run.Flushed();
  run.screen.PutString(1, 1, "READER.EXE");
  run.screen.SetCursor(11, 1);
  run.output.clear();
  run.presenter.Finish();
  EXPECT_NE(run.output.find("READER.EXE"), std::string::npos);
  EXPECT_TRUE(run.output.ends_with("\x1b[0m\x1b[?25h\r\n")) << run.output;

  run.output.clear();
  run.presenter.Finish();
  run.screen.PutChar(1, 1, 'x');
  run.presenter.Flush();
  EXPECT_EQ(run.output, "");
}

TEST(TtyPresenter, FinishAtTheStartOfALineAddsNoLine) {
  TtyRun run;
  run.screen.WriteLine("All Done.");
  run.output.clear();
  run.presenter.Finish();
  EXPECT_EQ(run.output, "\x1b[0m\x1b[?25h");
}

}  // namespace
}  // namespace dorva::ui
