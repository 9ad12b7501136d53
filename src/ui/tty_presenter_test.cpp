#include "ui/tty_presenter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_terminal_watch.h"

namespace dorva::ui {
namespace {

struct TtyRun {
  std::string output;
  Screen screen;
  console::FakeTerminalWatch terminal;
  TtyPresenter presenter;
  explicit TtyRun(console::ColourDepth depth = console::ColourDepth::kSixteen,
                  const console::Charset& charset = console::Charset::Utf8(),
                  console::TerminalSize size = {80, 25})
      : terminal(size),
        presenter(
            screen, depth, GlyphTable(charset, GlyphTable::Controls::kPictures),
            [this](std::string_view text) { output += text; }, terminal) {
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

TEST(TtyPresenter, WritesInTheTerminalsSetWithStandInsForTheBoxCharactersItLacks) {
  struct Case {
    const char* set;
    std::string shown;
  };
  // A frame corner and line, a shade, "Ая" and a smiling face.
  for (const auto& [set, shown] :
       {Case{"KOI8-R", "\xA5\xA0\x90\xE1\xD1?"}, Case{"CP866", "\xC9\xCD\xB0\x80\xEF?"},
        Case{"CP1251", "+=#\xC0\xFF?"}, Case{"ISO-8859-5", "+=#\xB0\xEF?"}}) {
    TtyRun run(console::ColourDepth::kSixteen, *console::Charset::Named(set));
    run.Flushed();
    run.screen.PutString(1, 1, "\xC9\xCD\xB0\x80\xEF\x01");
    const std::string out = run.Flushed();
    EXPECT_NE(out.find(shown), std::string::npos) << set << ": " << testing::PrintToString(out);
  }
}

TEST(TtyPresenter, ShowsTheOverflowOfWideLinesWhereTheTerminalReachesAndBlanksItWhenItGoes) {
  TtyRun run(console::ColourDepth::kSixteen, console::Charset::Utf8(), {100, 30});
  run.screen.set_line_width(100);
  run.Flushed();
  const std::string wide = std::string(85, 'a') + " " + std::string(10, 'b');
  run.screen.WriteWideLine(wide);
  std::string out = run.output;
  EXPECT_NE(out.find(std::string(85, 'a') + " " + std::string(10, 'b')), std::string::npos)
      << testing::PrintToString(out);
  // Scrolled away: the cells right of column 80 that showed it are blanked.
  run.output.clear();
  for (int i = 0; i < kRows; ++i) run.screen.WriteLine();
  out = run.output;
  EXPECT_NE(
      out.find("\x1b[1;1H" + std::string(85, ' ') + "\x1b[1;87H" + std::string(10, ' ') + "\x1b["),
      std::string::npos)
      << testing::PrintToString(out);
}

TEST(TtyPresenter, PaintsEverythingAgainAfterAResizeOrAContinueAndCutsAtTheTerminalsEdges) {
  TtyRun run;
  run.screen.PutString(1, 1, "top left");
  run.screen.PutString(70, 20, "0123456789");
  run.screen.SetCursor(75, 20);
  run.Flushed();
  EXPECT_EQ(run.Flushed(), "");

  run.terminal.Resize(72, 20);
  std::string out = run.Flushed();
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[H\x1b[2J")) << testing::PrintToString(out);
  EXPECT_NE(out.find("top left"), std::string::npos);
  EXPECT_NE(out.find("012"), std::string::npos);  // cut at column 72
  EXPECT_EQ(out.find("0123"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[21;"), std::string::npos);  // nothing below row 20
  EXPECT_TRUE(out.ends_with("\x1b[20;72H\x1b[?25h")) << testing::PrintToString(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 0);

  run.terminal.Resize(80, 25);
  out = run.Flushed();
  EXPECT_NE(out.find("0123456789"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), kColumns * kRows - 17);

  run.terminal.Continue();
  out = run.Flushed();
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_NE(out.find("top left"), std::string::npos);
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
