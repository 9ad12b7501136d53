// For the dialog tests: a keyboard that hands out scripted keys and keeps the screen as it
// stood at each read, so a test sees what the operator saw when pressing each key.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/keyboard.h"
#include "ui/screen.h"

namespace dorva::ui {

class WatchingKeyboard : public console::Keyboard {
 public:
  WatchingKeyboard(const Screen& screen, std::vector<console::Key> keys)
      : screen_(screen), keys_(std::move(keys)) {}

  console::Key ReadKey() override {
    seen_.push_back(screen_.SaveScreen());
    const std::size_t next = seen_.size() - 1;
    return next < keys_.size() ? keys_[next] : console::Character(console::kCharEscape);
  }

  void OfferAnswers(std::span<const std::string> answers) override {
    offered_.assign(answers.begin(), answers.end());
  }

  std::size_t reads() const { return seen_.size(); }
  // The answers the last question offered for typed lines.
  const std::vector<std::string>& offered() const { return offered_; }
  // The screen at the last read.
  const Cell& seen(int column, int row) const {
    return (*seen_.back())[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  std::string SeenText(int column, int row, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(seen(c, row).character);
    return text;
  }

 private:
  const Screen& screen_;
  std::vector<console::Key> keys_;
  std::vector<ScreenImage> seen_;
  std::vector<std::string> offered_;
};

// Fills the screen with a pattern of characters and colours that no dialog draws.
inline void FillWithPattern(Screen& screen) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      screen.set_colour(static_cast<std::uint8_t>(row * 7 + column));
      screen.PutChar(column, row, static_cast<std::uint8_t>('a' + (row + column) % 26));
    }
  }
}

}  // namespace dorva::ui
