#include "ui/dialogs.h"

#include <algorithm>
#include <utility>

#include "ui/pick_list.h"

namespace dorva::ui {

namespace {

constexpr PickListColours kConfirmColours{
    .normal = 0x07,  // light grey on black
    .bar = 0x1F,     // white on blue
    .title = 0x0E,   // yellow on black
    .frame = 0x0C,   // light red on black
};

constexpr int kConfirmRow = 11;
constexpr int kMessageBoxTop = 12;
constexpr int kMessageBoxBottom = 15;

}  // namespace

bool Confirm(Console& console, std::string_view prompt) {
  const int width = std::max(static_cast<int>(prompt.size()), static_cast<int>(kYesPlease.size()));
  const int left = std::max((kColumns - width) / 2 - 1, 1);
  const int right = std::min(left + width + 2, kColumns);
  PickList list(console.screen, console.keyboard, left, kConfirmRow, right, kConfirmRow + 3, prompt,
                kConfirmColours, true);
  list.AddItem(kYesPlease);
  list.AddItem(kNo);
  return list.Run(1) == 1;
}

void MessageBox(Console& console, std::string_view text, std::string_view acknowledgement,
                std::uint8_t box_colour, std::uint8_t acknowledgement_colour) {
  Screen& screen = console.screen;
  const std::uint8_t kept_colour = screen.colour();
  ScreenImage kept_screen = screen.SaveScreen();
  const int length = static_cast<int>(text.size());
  const int left = std::max((kColumns - length) / 2 - 1, 1);
  const int right = std::min(length + left + 2, kColumns);

  screen.set_colour(box_colour);
  screen.DrawBox(left, kMessageBoxTop, right, kMessageBoxBottom, kFrameMixed, true);
  screen.PutString(left + 1, kMessageBoxTop + 1, FitItemText(text, right - left - 1, true));
  screen.set_colour(acknowledgement_colour);
  screen.PutString((kColumns - static_cast<int>(acknowledgement.size())) / 2, kMessageBoxTop + 2,
                   acknowledgement);
  // Any key closes it; after a stop and continue it is shown, and spoken, again.
  do {
    screen.DialogLine(text);
    screen.DialogLine(acknowledgement);
  } while (console.keyboard.ReadKey().resumed);
  console.keyboard.AnswerTaken();
  screen.RestoreScreen(std::move(kept_screen));
  screen.set_colour(kept_colour);
}

std::uint8_t ReadKey(Console& console) {
  console::Key key = console.keyboard.ReadKey();
  while (key.resumed) key = console.keyboard.ReadKey();
  console.keyboard.AnswerTaken();
  return key.code;
}

void Beep(Console& console) { console.speaker.Beep(); }

void RefusalBox(Console& console, std::string_view text) {
  Beep(console);
  Beep(console);
  MessageBox(console, text, "Ok", kMessageBoxColour, kAcknowledgementColour);
}

}  // namespace dorva::ui
