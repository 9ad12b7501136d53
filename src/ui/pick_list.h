// A modal pick list: a framed window of items with a selection bar moved by the cursor keys,
// ended with Enter (the item's number) or Esc (0). Creation saves the current colour, the
// cursor position and the whole screen; destruction puts all three back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keyboard.h"
#include "ui/screen.h"

namespace dorva::ui {

struct PickListColours {
  std::uint8_t normal;  // the item texts
  std::uint8_t bar;     // the item under the selection bar
  std::uint8_t title;
  std::uint8_t frame;
};

// An item's text as the list shows it in `width` columns: cut to 78 characters, then
// centred (a longer text shows its middle) or left-aligned (a longer text its start).
std::string FitItemText(std::string_view text, int width, bool centred);

// Said without a terminal when a typed line is not an answer: the first two times the prompt
// follows again, the third time the question is declined.
inline constexpr std::string_view kAskedAgain = "Not an answer: asked again";
inline constexpr std::string_view kNotAnAnswer = "Not an answer: taken as Esc";
inline constexpr int kAnswerTries = 3;

// The prompt of the text form: what may be typed, "[Yes Please./No!] (y/n)" for the two
// answers of a confirmation.
std::string AnswerPrompt(const std::vector<std::string>& answers);

class PickList {
 public:
  // The frame's columns and rows; the items fill the rows between top and bottom. Nothing is
  // drawn before Run.
  PickList(Screen& screen, console::Keyboard& keyboard, int left, int top, int right, int bottom,
           std::string_view title, PickListColours colours, bool centred);
  ~PickList();
  PickList(const PickList&) = delete;
  PickList& operator=(const PickList&) = delete;

  void AddItem(std::string_view text);

  // Shows the list with the bar on item `start` (item 1 when there is no such item) and
  // answers the number of the item chosen with Enter, counting from 1, or 0 after Esc.
  // Letters never move the bar: only cursor keys do. A typed answer chooses its item; one
  // not understood asks again, and the third counts as Esc. The list also speaks its text
  // form: the title, the items, the prompt, and the item chosen or "Esc". After a stop and
  // continue the question is asked again from the start.
  int Run(int start);

 private:
  int count() const { return static_cast<int>(items_.size()); }
  int last_item() const { return count() - 1; }
  int first_row() const { return top_ + 1; }
  int last_row() const { return bottom_ - 1; }
  int Next(int item) const { return item == last_item() ? 0 : item + 1; }
  int Previous(int item) const { return item == 0 ? last_item() : item - 1; }

  // Draws the frame, speaks the text form and puts the bar on `start`.
  void Ask(int start);
  void DrawFrame();
  void DrawItems();
  void DrawCurrent(std::uint8_t colour);
  void MoveToStart(int start);
  void Navigate(std::uint8_t scan_code);
  void Home();
  void ShowLastPage();
  void Up();
  void Down();
  void PageUp();
  void PageDown();

  Screen& screen_;
  console::Keyboard& keyboard_;
  int left_, top_, right_, bottom_;
  std::string title_;
  PickListColours colours_;
  bool centred_;
  std::vector<std::string> texts_;  // as given, for the text form
  std::vector<std::string> items_;  // as shown
  int window_top_ = 0;              // the item on the first row
  int current_ = 0;                 // the item under the bar
  int bar_row_ = 0;
  bool redraw_ = true;

  std::uint8_t saved_colour_;
  int saved_column_;
  int saved_row_;
  ScreenImage saved_screen_;
};

}  // namespace dorva::ui
