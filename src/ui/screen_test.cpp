#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorva::ui {
namespace {

std::string RowText(const Screen& s, int row, int from = 1, int to = kColumns) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.cell(c, row).character);
  return out;
}

TEST(ColourFromSpec, ParsesNamesAsTheTableDoes) {
  struct Case { const char* spec; int attr; };
  for (auto [spec, attr] :
       {Case{"W+/N", 0x0F}, {"W/N", 0x07}, {"BG/B", 0x13}, {"gr+/n", 0x0E}, {"*W+/R", 0xCF},
        {"W+/N*", 0x8F}, {"W", 0x70}, {"X/N", 0x00}, {"/N", 0x00}, {"BLACK/W", 0x70},
        {"W / N", 0x77}, {"N/W+", 0xF0}, {"N/W+*", 0xF0}, {"", 0x00}, {"  W+/N  ", 0x0F},
        {"RB+/GR+ extra long text", 0x0D}}) {
    EXPECT_EQ(ColourFromSpec(spec), attr) << spec;
  }
}

TEST(SetColours, OnlyTheSpecBeforeTheFirstCommaCounts) {
  Screen s;
  s.SetColours("W/N,GR+/B");
  EXPECT_EQ(s.colour(), 0x07);
  s.SetColours("  BG/B  ");
  EXPECT_EQ(s.colour(), 0x13);
}

TEST(PutString, DropsWhatFallsRightOfColumn80AndNeverWraps) {
  Screen s;
  s.set_colour(0x1F);
  s.PutString(79, 1, "ABCD");
  EXPECT_EQ(s.cell(79, 1), (Cell{'A', 0x1F}));
  EXPECT_EQ(s.cell(80, 1), (Cell{'B', 0x1F}));
  EXPECT_EQ(s.cell(1, 2), (Cell{' ', 7}));
  s.PutChar(81, 1, 'x');
  s.PutChar(1, 26, 'x');
  s.PutString(3, 3, "\r\n\a");
  EXPECT_EQ(RowText(s, 3, 3, 5), "\r\n\a");
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(DrawBox, DrawsFramesFilledWithBlanksAndAShadow) {
  Screen s;
  s.PutString(1, 7, std::string(80, 'x'));
  s.set_colour(0x0C);
  s.DrawBox(10, 5, 11, 6, kFrameSingle, false);
  EXPECT_EQ(RowText(s, 5, 10, 11), "\xDA\xBF");
  EXPECT_EQ(RowText(s, 6, 10, 11), "\xC0\xD9");

  s.DrawBox(10, 5, 20, 9, kFrameMixed, true);
  EXPECT_EQ(RowText(s, 5, 10, 20), "\xDA" + std::string(9, '\xC4') + "\xB7");
  EXPECT_EQ(RowText(s, 7, 9, 21), "x\xB3" + std::string(9, ' ') + "\xBAx");
  EXPECT_EQ(RowText(s, 9, 10, 20), "\xD4" + std::string(9, '\xCD') + "\xBC");
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const bool right = col >= 21 && col <= 22 && row >= 6 && row <= 9;
      const bool below = row == 10 && col >= 11 && col <= 22;
      const bool box = col >= 10 && col <= 20 && row >= 5 && row <= 9;
      const int want = right || below ? 8 : box ? 0x0C : 7;
      EXPECT_EQ(s.cell(col, row).attribute, want) << col << "," << row;
    }
  }
  EXPECT_EQ(s.cell(21, 7).character, 'x');  // the shadow keeps the characters
}

TEST(SaveScreen, RestoreLeavesEveryCellCursorAndColourAsBefore) {
  Screen s;
  s.set_colour(0x4F);
  s.PutString(5, 5, "before");
  s.SetCursor(7, 8);
  auto image = s.SaveScreen();
  const auto before = s.SaveScreen();
  s.DrawBox(1, 1, 80, 25, kFrameDouble, false);
  s.RestoreScreen(std::move(image));
  EXPECT_EQ(*s.SaveScreen(), *before);
  EXPECT_EQ(s.colour(), 0x4F);
  EXPECT_EQ(s.cursor_column(), 7);
  EXPECT_EQ(s.cursor_row(), 8);
}

TEST(ConsoleOutput, WritesAtTheCursorWrapsAtColumn80AndScrollsAtRow25) {
  Screen s;
  s.InitScreen();
  s.set_colour(0x13);
  s.Write("Converting \"DORVA\"...");
  s.WriteLine("ok.");
  EXPECT_EQ(RowText(s, 1, 1, 24), "Converting \"DORVA\"...ok.");
  EXPECT_EQ(s.cell(1, 1).attribute, 0x13);
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_column(), 1);

  s.Write(std::string(85, 'w'));
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 6);

  s.SetCursor(1, 25);
  s.set_colour(0x07);
  s.WriteLine("bottom");
  EXPECT_EQ(RowText(s, 24, 1, 6), "bottom");
  EXPECT_EQ(RowText(s, 1, 1, 10), std::string(10, 'w'));  // the first line scrolled away
  EXPECT_EQ(s.cell(1, 25), (Cell{' ', 0x07}));
  EXPECT_EQ(s.cursor_row(), 25);
}

// A row as the line output left it, overflow included, without the blanks it ends in.
std::string WideRowText(const Screen& s, int row) {
  std::string out = RowText(s, row);
  for (const Cell& cell : s.overflow(row)) out += static_cast<char>(cell.character);
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

TEST(ConsoleOutput, BreaksAWideLineAtWordsToTheLineWidthAndKeepsWhatPasses80AsOverflow) {
  const std::string words =
      "Summary: tables converted 4, messages copied 27, memos carried over "
      "unrepaired 0, memos emptied 0, area records skipped 0, bases named "
      "but absent 0.";
  struct Case {
    int width;
    int column;  // where the line starts
    std::string text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {80,
       1,
       words,
       {"Summary: tables converted 4, messages copied 27, memos carried over unrepaired",
        "0, memos emptied 0, area records skipped 0, bases named but absent 0."}},
      {200, 1, words, {words}},
      {100,
       1,
       words,
       {"Summary: tables converted 4, messages copied 27, memos carried over unrepaired 0, memos "
        "emptied 0,",
        "area records skipped 0, bases named but absent 0."}},
      // A row of exactly the width is followed by no empty row.
      {80, 1, std::string(80, 'x') + " y", {std::string(80, 'x'), "y"}},
      // A word longer than a row is cut where the row is full.
      {80, 1, std::string(90, 'z'), {std::string(80, 'z'), std::string(10, 'z')}},
      // After an open line, a word that does not fit starts the next row.
      {80, 71, "abcdefghijklmnop", {"", "abcdefghijklmnop"}},
      {80, 71, "abc defghijklmnop", {"abc", "defghijklmnop"}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.InitScreen();
    s.set_line_width(c.width);
    s.SetCursor(c.column, 1);
    s.WriteWideLine(c.text);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::string row = WideRowText(s, static_cast<int>(i) + 1);
      const std::size_t start = i == 0 ? std::min<std::size_t>(row.size(), c.column - 1) : 0;
      EXPECT_EQ(row.substr(start), c.rows[i]) << c.width << " " << c.text << " row " << i + 1;
    }
    EXPECT_EQ(s.cursor_row(), static_cast<int>(c.rows.size()) + 1) << c.width << " " << c.text;
    EXPECT_EQ(s.cursor_column(), 1);
  }
}

TEST(ConsoleOutput, ScrollsTheOverflowWithItsRowAndNeverTakesAWidthBelow80) {
  Screen s;
  s.InitScreen();
  s.set_line_width(60);
  EXPECT_EQ(s.line_width(), kColumns);
  s.set_line_width(120);
  s.SetCursor(1, 25);
  s.WriteWideLine(std::string(100, 'o'));
  EXPECT_EQ(s.overflow(24).size(), 20u);
  EXPECT_TRUE(s.overflow(25).empty());
  s.InitScreen();
  EXPECT_TRUE(s.overflow(24).empty());
}

struct Recorder : ScreenObserver {
  std::string log;
  void OnConsoleText(std::string_view t) override { log += "[" + std::string(t) + "]"; }
  void OnConsoleLineEnd() override { log += "|"; }
  void OnDialogLine(std::string_view l) override { log += "<" + std::string(l) + ">"; }
  void OnScreenChanged() override {}
};

TEST(ConsoleOutput, TellsThePresenterTextLineEndsAndDialogLines) {
  Screen s;
  Recorder r;
  s.SetObserver(&r);
  s.Write("a");
  s.DialogLine("q");
  s.WriteLine("b");
  s.WriteLine();
  s.WriteWideLine(std::string(100, 'w') + " x");  // whole, however many rows it takes
  EXPECT_EQ(r.log, "[a]<q>[b]||[" + std::string(100, 'w') + " x]|");
}

}  // namespace
}  // namespace dorva::ui
