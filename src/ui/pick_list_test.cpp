#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialog_test_support.h"

namespace dorva::ui {
namespace {

using console::Character;
using console::Key;
using console::Scan;

const Key kEnter = Character(13), kEsc = Character(27);
const Key kHome = Scan(71), kUp = Scan(72), kPgUp = Scan(73), kEnd = Scan(79);
const Key kDown = Scan(80), kPgDn = Scan(81), kCtrlPgDn = Scan(118), kCtrlPgUp = Scan(132);

constexpr PickListColours kColours{.normal = 0x07, .bar = 0x1F, .title = 0x0E, .frame = 0x0C};

TEST(FitItemText, CentresOrAlignsLeftInTheInnerWidth) {
  struct Case {
    std::string text;
    int width;
    bool centred;
    std::string fitted;
  };
  const std::string long_text = std::string(40, 'a') + std::string(60, 'b');
  for (const auto& [text, width, centred, fitted] : {
           Case{"abc", 8, true, "  abc   "},
           {"abc", 3, true, "abc"},
           {"abcdefghij", 4, true, "defg"},
           {"abcdefghijk", 4, true, "defg"},
           {"abc", 5, false, "abc  "},
           {"abcdef", 4, false, "abcd"},
           {"", 3, true, "   "},
           {long_text, 90, false, long_text.substr(0, 78)},  // cut to 78 before fitting
           {long_text, 100, true, std::string(11, ' ') + long_text.substr(0, 67)},
       }) {
    EXPECT_EQ(FitItemText(text, width, centred), fitted) << text << " in " << width;
  }
}

// Ten items in a frame from (1,1) to (20,5): three item rows, 2 to 4, of 18 columns.
struct TenItems {
  std::string what;
  int start;
  std::vector<Key> keys;  // then Enter, read with the screen as asked below
  std::vector<int> shown;  // the items on rows 2 to 4, 0 for a blank row
  int bar;                 // the item under the bar, which Enter chooses
};

std::string ShownItem(int item) { return item == 0 ? "" : "Item " + std::to_string(item); }

TEST(PickList, MovesTheBarAndTheWindowAsEachKeySays) {
  const TenItems cases[] = {
      {"start", 1, {}, {1, 2, 3}, 1},
      {"End shows the last page", 1, {kEnd}, {8, 9, 10}, 10},
      {"Ctrl+PgDn is End", 1, {kCtrlPgDn}, {8, 9, 10}, 10},
      {"Down on the last item wraps", 1, {kEnd, kDown}, {1, 2, 3}, 1},
      {"Up on the first item wraps", 1, {kUp}, {8, 9, 10}, 10},
      {"PgDn from item 1", 1, {kPgDn}, {4, 5, 6}, 4},
      {"PgUp from item 5", 1, {kPgDn, kDown, kPgUp}, {1, 2, 3}, 1},
      {"Up on the first row scrolls back", 1, {kPgDn, kUp}, {3, 4, 5}, 3},
      {"Down past the last row scrolls on", 1, {kDown, kDown, kDown}, {2, 3, 4}, 4},
      {"PgDn onto the last page", 1, {kPgDn, kPgDn, kPgDn}, {10, 0, 0}, 10},
      {"PgDn on the last item stays", 1, {kPgDn, kPgDn, kPgDn, kPgDn}, {10, 0, 0}, 10},
      {"PgUp near the head stops there", 1, {kDown, kDown, kDown, kDown, kPgUp}, {1, 2, 3}, 1},
      {"PgUp on the first page", 1, {kDown, kPgUp}, {1, 2, 3}, 1},
      {"Home", 1, {kEnd, kHome}, {1, 2, 3}, 1},
      {"Ctrl+PgUp is Home", 1, {kEnd, kCtrlPgUp}, {1, 2, 3}, 1},
      {"start on the second page", 5, {}, {4, 5, 6}, 5},
      {"start on the last item", 10, {}, {10, 0, 0}, 10},
      {"start past the count", 11, {}, {1, 2, 3}, 1},
      {"start below 1", 0, {}, {1, 2, 3}, 1},
      {"letters with navigation codes", 1,
       {Character('P'), Character('Q'), Character('O'), Character('v')}, {1, 2, 3}, 1},
      {"other keys", 1, {Scan(77), Character('x'), Scan(132 + 1)}, {1, 2, 3}, 1},
  };
  for (const TenItems& c : cases) {
    Screen screen;
    std::vector<Key> keys = c.keys;
    keys.push_back(kEnter);
    WatchingKeyboard keyboard(screen, keys);
    int chosen = -1;
    {
      PickList list(screen, keyboard, 1, 1, 20, 5, "Ten", kColours, false);
      for (int i = 1; i <= 10; ++i) list.AddItem("Item " + std::to_string(i));
      chosen = list.Run(c.start);
    }
    EXPECT_EQ(keyboard.reads(), keys.size()) << c.what;
    EXPECT_EQ(chosen, c.bar) << c.what;
    for (int row = 2; row <= 4; ++row) {
      const int item = c.shown[static_cast<std::size_t>(row - 2)];
      EXPECT_EQ(keyboard.SeenText(2, row, 18), FitItemText(ShownItem(item), 18, false))
          << c.what << ", row " << row;
      const int colour = item == c.bar && item != 0 ? 0x1F : 0x07;
      for (int column = 2; column <= 19; ++column) {
        ASSERT_EQ(keyboard.seen(column, row).attribute, colour) << c.what << ", row " << row;
      }
    }
  }
}

TEST(PickList, EscChoosesNothing) {
  Screen screen;
  WatchingKeyboard keyboard(screen, {kDown, kEsc});
  PickList list(screen, keyboard, 1, 1, 20, 5, "Ten", kColours, false);
  list.AddItem("one");
  list.AddItem("two");
  EXPECT_EQ(list.Run(1), 0);
}

TEST(PickList, DrawsTheFrameTitleAndShadowAndPutsEverythingBack) {
  Screen screen;
  FillWithPattern(screen);
  screen.set_colour(0x5A);
  screen.SetCursor(33, 22);
  const ScreenImage before = screen.SaveScreen();
  WatchingKeyboard keyboard(screen, {kEnter});
  {
    PickList list(screen, keyboard, 10, 5, 30, 9, "Choose", kColours, true);
    list.AddItem("one");
    EXPECT_EQ(*screen.SaveScreen(), *before);  // creation draws nothing
    EXPECT_EQ(list.Run(1), 1);
  }
  // Inner width 19: the title "Choose" starts at 10 + (19 + 2 - 6) / 2 = 17.
  EXPECT_EQ(keyboard.SeenText(17, 5, 6), "Choose");
  EXPECT_EQ(keyboard.seen(17, 5).attribute, 0x0E);
  EXPECT_EQ(keyboard.seen(10, 5), (Cell{0xDA, 0x0C}));
  EXPECT_EQ(keyboard.seen(30, 5), (Cell{0xB7, 0x0C}));
  EXPECT_EQ(keyboard.seen(10, 9), (Cell{0xD4, 0x0C}));
  EXPECT_EQ(keyboard.seen(30, 9), (Cell{0xBC, 0x0C}));
  EXPECT_EQ(keyboard.SeenText(11, 6, 19), FitItemText("one", 19, true));
  EXPECT_EQ(keyboard.seen(11, 6).attribute, 0x1F);
  EXPECT_EQ(keyboard.SeenText(11, 7, 19), std::string(19, ' '));  // rows without items
  EXPECT_EQ(keyboard.seen(11, 7).attribute, 0x07);
  EXPECT_EQ(keyboard.seen(31, 6).attribute, kShadowAttribute);
  EXPECT_EQ(keyboard.seen(32, 10).attribute, kShadowAttribute);
  EXPECT_EQ(keyboard.seen(11, 10).attribute, kShadowAttribute);
  EXPECT_NE(keyboard.seen(10, 10).attribute, kShadowAttribute);
  EXPECT_NE(keyboard.seen(31, 5).attribute, kShadowAttribute);

  EXPECT_EQ(*screen.SaveScreen(), *before);
  EXPECT_EQ(screen.colour(), 0x5A);
  EXPECT_EQ(screen.cursor_column(), 33);
  EXPECT_EQ(screen.cursor_row(), 22);
}

}  // namespace
}  // namespace dorva::ui
