#include "ui/screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/string_ops.h"

namespace dorva::ui {

namespace {

// Sixteen colour names, three characters each; a name's number is its position div 3.
constexpr std::string_view kColourNames = "N  B  G  BG R  RB GR W  N+ B+ G+ BG+R+ RB+GR+W+ ";

// Top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
constexpr std::uint8_t kFrames[4][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA},
    {0xDA, 0xC4, 0xB7, 0xBA, 0xBC, 0xCD, 0xD4, 0xB3},
};

int ColourNumber(std::string_view name) {
  if (name.empty()) return 0;
  const auto at = kColourNames.find(name);
  return at == std::string_view::npos ? 0 : static_cast<int>(at / 3);
}

std::string_view BeforeComma(std::string_view text) { return text.substr(0, text.find(',')); }

// The rows of a wide line: the first has `room` columns, the others `width`. Each ends at the
// last blank that fits, which is dropped; a row without one is cut where it is full, unless
// it is the first and something stands before it on its row, when it starts on the next.
std::vector<std::string_view> BreakAtWords(std::string_view text, std::size_t room,
                                           std::size_t width, bool row_in_use) {
  std::vector<std::string_view> rows;
  while (text.size() > room) {
    const auto blank = text.substr(0, room + 1).rfind(' ');
    if (blank != std::string_view::npos && blank > 0) {
      rows.push_back(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    } else if (row_in_use && rows.empty()) {
      rows.emplace_back();
    } else {
      rows.push_back(text.substr(0, room));
      text.remove_prefix(room);
    }
    room = width;
  }
  rows.push_back(text);
  return rows;
}

}  // namespace

std::uint8_t ColourFromSpec(std::string_view spec_text) {
  std::string spec(spec_text.substr(0, 12));
  int blink = 0;
  if (const auto star = spec.find('*'); star != std::string::npos) {
    spec.erase(star, 1);
    blink = 0x80;
  }
  spec = UpperCase(Trim(spec));
  const auto slash = spec.find('/');
  const std::string foreground =
      slash == std::string::npos ? "" : spec.substr(0, slash).substr(0, 4);
  const std::string background =
      (slash == std::string::npos ? spec : spec.substr(slash + 1)).substr(0, 4);
  return static_cast<std::uint8_t>((ColourNumber(background) * 16 + ColourNumber(foreground)) |
                                   blink);
}

Screen::Screen() { cells_.fill(Cell{' ', 7}); }

void Screen::InitScreen() {
  cells_.fill(Cell{' ', 7});
  for (auto& cells : overflow_) cells.clear();
  colour_ = 7;
  cursor_column_ = 1;
  cursor_row_ = 1;
  Changed();
}

void Screen::SetColours(std::string_view text) {
  colour_ = ColourFromSpec(BeforeComma(Trim(text)));
}

void Screen::PutCell(int column, int row, std::uint8_t character) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  cells_[Index(column, row)] = Cell{character, colour_};
}

void Screen::PutChar(int column, int row, std::uint8_t character) {
  PutCell(column, row, character);
  Changed();
}

void Screen::PutString(int column, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutCell(column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]));
  }
  Changed();
}

void Screen::DrawBox(int left, int top, int right, int bottom, int frame_set, bool shadow) {
  const auto& f = kFrames[std::clamp(frame_set, 0, 3)];
  const auto inner = static_cast<std::size_t>(std::max(right - left - 1, 0));
  auto line = [&](std::uint8_t first, std::uint8_t fill, std::uint8_t last) {
    std::string s(inner + 2, static_cast<char>(fill));
    s.front() = static_cast<char>(first);
    s.back() = static_cast<char>(last);
    return s;
  };
  PutString(left, top, line(f[0], f[1], f[2]));
  for (int row = top + 1; row <= bottom - 1; ++row) PutString(left, row, line(f[7], ' ', f[3]));
  PutString(left, bottom, line(f[6], f[5], f[4]));
  if (shadow) {
    ShadeArea(right + 1, top + 1, right + 2, bottom, kShadowAttribute);
    ShadeArea(left + 1, bottom + 1, right + 2, bottom + 1, kShadowAttribute);
  }
}

void Screen::ShadeArea(int left, int top, int right, int bottom, std::uint8_t attribute) {
  // Cells off the screen are passed over rather than written into a neighbouring row.
  for (int row = std::max(top, 1); row <= std::min(bottom, kRows); ++row) {
    for (int column = std::max(left, 1); column <= std::min(right, kColumns); ++column) {
      cells_[Index(column, row)].attribute = attribute;
    }
  }
  Changed();
}

ScreenImage Screen::SaveScreen() const {
  return std::make_unique<std::array<Cell, kColumns * kRows>>(cells_);
}

void Screen::RestoreScreen(ScreenImage image) {
  if (!image) return;
  cells_ = *image;
  Changed();
}

void Screen::HideCursor() {
  cursor_visible_ = false;
  Changed();
}

void Screen::ShowCursor() {
  cursor_visible_ = true;
  Changed();
}

void Screen::SetCursor(int column, int row) {
  cursor_column_ = std::clamp(column, 1, kColumns);
  cursor_row_ = std::clamp(row, 1, kRows);
  Changed();
}

void Screen::ScrollUp() {
  std::move(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', colour_});
  std::move(overflow_.begin() + 1, overflow_.end(), overflow_.begin());
  overflow_.back().clear();
}

void Screen::ConsoleChar(std::uint8_t character, bool wraps) {
  switch (character) {
    case '\r':
      cursor_column_ = 1;
      return;
    case '\n':
      if (cursor_row_ == kRows) {
        ScrollUp();
      } else {
        ++cursor_row_;
      }
      return;
    default:
      if (cursor_column_ <= kColumns) {
        cells_[Index(cursor_column_, cursor_row_)] = Cell{character, colour_};
      } else {
        std::vector<Cell>& beyond = overflow_[cursor_row_ - 1];
        const auto at = static_cast<std::size_t>(cursor_column_ - kColumns - 1);
        if (beyond.size() <= at) beyond.resize(at + 1, Cell{' ', colour_});
        beyond[at] = Cell{character, colour_};
      }
      if (++cursor_column_ > kColumns && wraps) {
        cursor_column_ = 1;
        ConsoleChar('\n');
      }
  }
}

void Screen::Write(std::string_view text) {
  for (char c : text) ConsoleChar(static_cast<std::uint8_t>(c));
  if (observer_ != nullptr) observer_->OnConsoleText(text);
  Changed();
}

void Screen::WriteLine(std::string_view text) {
  for (char c : text) ConsoleChar(static_cast<std::uint8_t>(c));
  ConsoleChar('\r');
  ConsoleChar('\n');
  LineWritten(text);
}

void Screen::WriteWideLine(std::string_view text) {
  const auto width = static_cast<std::size_t>(line_width_);
  const auto room = width - static_cast<std::size_t>(cursor_column_ - 1);
  for (const std::string_view row : BreakAtWords(text, room, width, cursor_column_ > 1)) {
    // Each row fits, so none wraps by itself.
    for (char c : row) ConsoleChar(static_cast<std::uint8_t>(c), false);
    ConsoleChar('\r');
    ConsoleChar('\n');
  }
  LineWritten(text);
}

void Screen::set_line_width(int columns) { line_width_ = std::max(columns, kColumns); }

void Screen::DialogLine(std::string_view line) {
  if (observer_ != nullptr) observer_->OnDialogLine(line);
}

void Screen::Show() {
  if (observer_ != nullptr) observer_->OnShowRequested();
}

void Screen::Changed() {
  if (observer_ != nullptr) observer_->OnScreenChanged();
}

void Screen::LineWritten(std::string_view text) {
  if (observer_ != nullptr) {
    if (!text.empty()) observer_->OnConsoleText(text);
    observer_->OnConsoleLineEnd();
  }
  Changed();
}

}  // namespace dorva::ui
