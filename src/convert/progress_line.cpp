#include "convert/progress_line.h"

#include <algorithm>

namespace dorva::convert {

ProgressLine::ProgressLine(ui::Screen& screen)
    : screen_(screen), column_(screen.cursor_column()), row_(screen.cursor_row()) {}

namespace {

std::string Fraction(std::uint32_t done, std::uint32_t total) {
  return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

void ProgressLine::Show(std::string_view step) {
  step_ = step;
  Draw(step_);
}

void ProgressLine::Show(std::string_view step, std::uint32_t done, std::uint32_t total) {
  step_ = step;
  Draw(step_ + " " + Fraction(done, total));
}

void ProgressLine::ShowPart(std::string_view part) { Draw(step_ + ", " + std::string(part)); }

// Overwrites what was shown before, cut at the screen's right edge by PutString.
void ProgressLine::Draw(std::string text) {
  const std::size_t width = std::max(text.size(), shown_);
  shown_ = text.size();
  text.resize(width, ' ');
  screen_.PutString(column_, row_, text);
  screen_.Show();
}

}  // namespace dorva::convert
