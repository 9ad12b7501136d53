#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialog_test_support.h"
#include "support/scripted_keyboard.h"
#include "ui/pick_list.h"

namespace dorva::ui {
namespace {

using console::Character;
using console::Key;
using console::Scan;

const Key kEnter = Character(13), kEsc = Character(27), kUp = Scan(72), kDown = Scan(80);

struct DialogRun {
  Screen screen;
  console::CountingSpeaker speaker;
  WatchingKeyboard keyboard;
  Console console{screen, keyboard, speaker};
  explicit DialogRun(std::vector<Key> keys) : keyboard(screen, std::move(keys)) {}
};

// Where a Confirm box and its parts stand for a prompt.
struct ConfirmGeometry {
  int prompt_length;
  int left, right;  // the frame, rows 11 to 14
  int prompt_column;
  int yes_column, no_column;
};

TEST(Confirm, CentresTheBoxAndItsItemsForThePromptLength) {
  for (const auto& g : {ConfirmGeometry{40, 19, 61, 20, 35, 39},
                        ConfirmGeometry{5, 33, 46, 37, 34, 38},
                        ConfirmGeometry{11, 33, 46, 34, 34, 38}}) {
    DialogRun run({kEnter});
    const std::string prompt(static_cast<std::size_t>(g.prompt_length), 'p');
    EXPECT_TRUE(Confirm(run.console, prompt));
    const WatchingKeyboard& seen = run.keyboard;
    const std::string what = "prompt of " + std::to_string(g.prompt_length);

    EXPECT_EQ(seen.seen(g.left, 11), (Cell{0xDA, 0x0C})) << what;
    EXPECT_EQ(seen.seen(g.right, 11), (Cell{0xB7, 0x0C})) << what;
    EXPECT_EQ(seen.seen(g.left, 14), (Cell{0xD4, 0x0C})) << what;
    EXPECT_EQ(seen.seen(g.right, 14), (Cell{0xBC, 0x0C})) << what;
    EXPECT_EQ(seen.SeenText(g.prompt_column, 11, g.prompt_length), prompt) << what;
    EXPECT_EQ(seen.seen(g.prompt_column, 11).attribute, 0x0E) << what;
    EXPECT_EQ(seen.seen(g.prompt_column - 1, 11).character,
              g.prompt_column - 1 == g.left ? 0xDA : 0xC4)
        << what;
    EXPECT_EQ(seen.seen(g.prompt_column + g.prompt_length, 11).character,
              g.prompt_column + g.prompt_length == g.right ? 0xB7 : 0xC4)
        << what;

    const int inner = g.right - g.left - 1;
    EXPECT_EQ(seen.SeenText(g.left + 1, 12, inner),
              std::string(static_cast<std::size_t>(g.yes_column - g.left - 1), ' ') +
                  "Yes Please." + std::string(static_cast<std::size_t>(g.right - g.yes_column - 11), ' '))
        << what;
    EXPECT_EQ(seen.SeenText(g.no_column, 13, 3), "No!") << what;
    EXPECT_EQ(seen.seen(g.no_column - 1, 13).character, ' ') << what;
    for (int column = g.left + 1; column < g.right; ++column) {
      EXPECT_EQ(seen.seen(column, 12).attribute, 0x1F) << what << " bar at " << column;
      EXPECT_EQ(seen.seen(column, 13).attribute, 0x07) << what << " item at " << column;
    }
    // The shadow: two columns right of the box from row 12, and row 15 from the second column.
    for (int row = 10; row <= 16; ++row) {
      for (int column = g.left - 1; column <= g.right + 3; ++column) {
        const bool right_side = column >= g.right + 1 && column <= g.right + 2 && row >= 12 &&
                                row <= 14;
        const bool below = row == 15 && column >= g.left + 1 && column <= g.right + 2;
        const bool box = column >= g.left && column <= g.right && row >= 11 && row <= 14;
        if (box) continue;
        EXPECT_EQ(seen.seen(column, row).attribute, right_side || below ? kShadowAttribute : 7)
            << what << " at " << column << "," << row;
      }
    }
  }
}

TEST(Confirm, AnswersYesOnlyForYesPlease) {
  const Key what = console::Answer(console::kAnswerNotUnderstood);
  struct Case {
    const char* what;
    std::vector<Key> keys;
    bool yes;
    std::size_t reads = 0;  // 0: every key
  };
  const Case cases[] = {
      {"Enter on the first item", {kEnter}, true},
      {"Down then Enter", {kDown, kEnter}, false},
      {"Esc", {kEsc}, false},
      {"Down on No! wraps to Yes Please.", {kDown, kDown, kEnter}, true},
      {"Up on Yes Please. wraps to No!", {kUp, kEnter}, false},
      {"Y and N do nothing", {Character('Y'), Character('N'), Character('n'), kEnter}, true},
      {"letters with cursor codes do nothing", {Character('P'), Character('H'), kEnter}, true},
      {"Esc after moving", {kDown, kEsc}, false},
      {"a typed yes, wherever the bar is", {kDown, console::Answer(1)}, true},
      {"a typed no", {console::Answer(2)}, false},
      {"a typed line that is no answer asks again", {what, console::Answer(1)}, true},
      {"twice", {what, what, console::Answer(1)}, true},
      {"the third is declined", {what, what, what, console::Answer(1)}, false, 3},
      {"no answer, then the input ends", {what}, false, 2},
      {"a continue asks again from Yes Please.", {kDown, console::Resumed(), kEnter}, true},
      {"and again", {console::Resumed(), console::Resumed(), kDown, kEnter}, false},
  };
  for (const Case& c : cases) {
    DialogRun run(c.keys);
    EXPECT_EQ(Confirm(run.console, " Create BASE\\$$$$$$$$? "), c.yes) << c.what;
    EXPECT_EQ(run.keyboard.reads(), c.reads != 0 ? c.reads : c.keys.size()) << c.what;
    EXPECT_EQ(run.keyboard.offered(), (std::vector<std::string>{"Yes Please.", "No!"})) << c.what;
  }
}

TEST(Confirm, DrawsItselfAgainAfterAContinue) {
  DialogRun run({kDown, console::Resumed(), kEnter});
  FillWithPattern(run.screen);
  const ScreenImage before = run.screen.SaveScreen();
  EXPECT_TRUE(Confirm(run.console, "Sure?"));
  EXPECT_EQ(run.keyboard.SeenText(33, 11, 14), "\xDA\xC4\xC4\xC4Sure?\xC4\xC4\xC4\xC4\xB7");
  EXPECT_EQ(run.keyboard.seen(34, 12).attribute, 0x1F);  // the bar on Yes Please. again
  EXPECT_EQ(run.keyboard.seen(38, 13).attribute, 0x07);
  EXPECT_EQ(*run.screen.SaveScreen(), *before);
}

TEST(Confirm, TheWindowNeverScrollsWithTwoItems) {
  DialogRun run({kDown, kDown, kUp, kUp, kDown, kEnter});
  EXPECT_FALSE(Confirm(run.console, "Sure?"));
  EXPECT_EQ(run.keyboard.SeenText(34, 12, 11), "Yes Please.");
  EXPECT_EQ(run.keyboard.SeenText(38, 13, 3), "No!");
  EXPECT_EQ(run.keyboard.seen(38, 13).attribute, 0x1F);
}

TEST(Confirm, StaysOnTheScreenWithAPromptAsWideAsTheScreen) {
  DialogRun run({kEnter});
  Confirm(run.console, std::string(78, 'p'));
  EXPECT_EQ(run.keyboard.seen(1, 11).character, 0xDA);
  EXPECT_EQ(run.keyboard.seen(80, 11).character, 0xB7);  // the right side is held at column 80
  EXPECT_EQ(run.keyboard.seen(80, 14).character, 0xBC);
}

TEST(MessageBox, ShowsTheNoticeWithOkAndClosesOnAnyKey) {
  for (const Key key : {kEnter, kEsc, kUp, Character('x'), Scan(59)}) {
    DialogRun run({key});
    FillWithPattern(run.screen);
    run.screen.set_colour(0x13);
    const ScreenImage before = run.screen.SaveScreen();
    MessageBox(run.console, "Sorry, No work directories :-(", "Ok", kMessageBoxColour,
               kAcknowledgementColour);
    const WatchingKeyboard& seen = run.keyboard;
    EXPECT_EQ(seen.reads(), 1u);
    EXPECT_EQ(*run.screen.SaveScreen(), *before);
    EXPECT_EQ(run.screen.colour(), 0x13);

    EXPECT_EQ(seen.seen(24, 12), (Cell{0xDA, 0x4F}));
    EXPECT_EQ(seen.seen(56, 12), (Cell{0xB7, 0x4F}));
    EXPECT_EQ(seen.seen(24, 15), (Cell{0xD4, 0x4F}));
    EXPECT_EQ(seen.seen(56, 15), (Cell{0xBC, 0x4F}));
    EXPECT_EQ(seen.SeenText(25, 13, 31), "Sorry, No work directories :-( ");
    EXPECT_EQ(seen.seen(25, 13).attribute, 0x4F);
    EXPECT_EQ(seen.SeenText(39, 14, 2), "Ok");
    EXPECT_EQ(seen.seen(39, 14).attribute, 0x0F);
    EXPECT_EQ(seen.seen(40, 14).attribute, 0x0F);
    EXPECT_EQ(seen.seen(38, 14), (Cell{' ', 0x4F}));
    EXPECT_EQ(seen.seen(41, 14), (Cell{' ', 0x4F}));
    for (int row = 11; row <= 17; ++row) {
      for (int column = 23; column <= 60; ++column) {
        const bool right_side = column >= 57 && column <= 58 && row >= 13 && row <= 15;
        const bool below = row == 16 && column >= 25 && column <= 58;
        const bool box = column >= 24 && column <= 56 && row >= 12 && row <= 15;
        if (box) continue;
        EXPECT_EQ(seen.seen(column, row).attribute == kShadowAttribute, right_side || below)
            << column << "," << row;
        if (right_side || below) {
          EXPECT_EQ(seen.seen(column, row).character, (*before)[(row - 1) * 80 + column - 1].character);
        }
      }
    }
  }
}

TEST(Confirm, LeavesScreenColourAndCursorAsTheyWere) {
  DialogRun run({kDown, kDown, kDown, kEnter});
  FillWithPattern(run.screen);
  run.screen.set_colour(0x2E);
  run.screen.SetCursor(5, 24);
  const ScreenImage before = run.screen.SaveScreen();
  EXPECT_FALSE(Confirm(run.console, "Create the missing directories?"));
  EXPECT_EQ(*run.screen.SaveScreen(), *before);
  EXPECT_EQ(run.screen.colour(), 0x2E);
  EXPECT_EQ(run.screen.cursor_column(), 5);
  EXPECT_EQ(run.screen.cursor_row(), 24);
}

// The text form that plain output prints.
class DialogLines : public ScreenObserver {
 public:
  void OnConsoleText(std::string_view) override {}
  void OnConsoleLineEnd() override {}
  void OnDialogLine(std::string_view line) override { lines.emplace_back(line); }
  void OnScreenChanged() override {}
  std::vector<std::string> lines;
};

TEST(Dialogs, SpeakTheirTextForm) {
  const std::string prompt = " Create BASE\\$$$$$$$$? ";
  const std::string hint = "[Yes Please./No!] (y/n)";
  const std::string again(kAskedAgain);
  const Key what = console::Answer(console::kAnswerNotUnderstood);
  using Lines = std::vector<std::string>;
  const Lines asked = {prompt, "Yes Please.", "No!", hint};
  const auto then = [](Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  struct Case {
    std::vector<Key> keys;
    Lines lines;
  };
  const Case cases[] = {
      {{kEnter}, then(asked, {"Yes Please."})},
      {{kDown, kEnter}, then(asked, {"No!"})},
      {{kEsc}, then(asked, {"Esc"})},
      {{what, console::Answer(2)}, then(asked, {again, hint, "No!"})},
      {{what, what, what},
       then(asked, {again, hint, again, hint, std::string(kNotAnAnswer), "Esc"})},
      {{console::Resumed(), kEnter}, then(then(asked, asked), {"Yes Please."})},
  };
  for (const auto& [keys, want] : cases) {
    DialogRun run(keys);
    DialogLines lines;
    run.screen.SetObserver(&lines);
    Confirm(run.console, prompt);
    EXPECT_EQ(lines.lines, want);
  }
  DialogRun run({console::Resumed(), kEnter});
  DialogLines lines;
  run.screen.SetObserver(&lines);
  MessageBox(run.console, "Sorry, No work directories :-(", "Ok", kMessageBoxColour,
             kAcknowledgementColour);
  EXPECT_EQ(lines.lines, (Lines{"Sorry, No work directories :-(", "Ok",
                                "Sorry, No work directories :-(", "Ok"}));
  EXPECT_EQ(run.keyboard.reads(), 2u);
}

TEST(ReadKey, GivesTheCodeAndBeepSoundsTheSpeaker) {
  console::ScriptedKeyboard keyboard{Scan(80), console::Resumed(), Character('P')};
  Screen screen;
  console::CountingSpeaker speaker;
  Console console{screen, keyboard, speaker};
  EXPECT_EQ(ReadKey(console), 80);
  EXPECT_EQ(ReadKey(console), 80);
  EXPECT_EQ(ReadKey(console), 27);  // the script has ended
  Beep(console);
  Beep(console);
  EXPECT_EQ(speaker.beeps(), 2);
}

}  // namespace
}  // namespace dorva::ui
