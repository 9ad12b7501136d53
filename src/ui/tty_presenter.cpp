#include "ui/tty_presenter.h"

#include "platform/base/cp866.h"

namespace dorva::ui {

namespace {

// The glyphs of the control codes and of 7Fh: a text screen shows them as pictures, and a
// terminal must never receive them as controls.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kDeleteGlyph = 0x2302;

// Text-mode colour numbers (blue is 1, red 4) to ANSI ones (red is 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

char32_t Glyph(std::uint8_t character) {
  if (character < 0x20) return kControlGlyphs[character];
  if (character == 0x7F) return kDeleteGlyph;
  return Cp866ToUnicode(character);
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

std::string Sgr(std::uint8_t attribute, console::ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  std::string out = "\x1b[0";
  switch (depth) {
    case console::ColourDepth::kSixteen:
      out += ';';
      AppendNumber(out, (foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]);
      out += ';';
      AppendNumber(out, (background < 8 ? 40 : 100) + kAnsiColour[background & 7]);
      break;
    case console::ColourDepth::kEight:
      if (foreground >= 8) out += ";1";
      if (background >= 8) out += ";5";
      out += ';';
      AppendNumber(out, 30 + kAnsiColour[foreground & 7]);
      out += ';';
      AppendNumber(out, 40 + kAnsiColour[background & 7]);
      break;
    case console::ColourDepth::kMonochrome:
      // As a monochrome adapter shows them: a lit background is reverse video, a bright
      // foreground bold, dark grey (the shadow) dim.
      if ((background & 7) != 0) out += ";7";
      if (foreground > 8) out += ";1";
      if (foreground == 8) out += ";2";
      break;
  }
  out += 'm';
  return out;
}

}  // namespace

TtyPresenter::TtyPresenter(const Screen& screen, console::ColourDepth depth,
                           console::OutputSink write)
    : screen_(screen), depth_(depth), write_(std::move(write)) {
  write_("\x1b[0m\x1b[H\x1b[2J");
}

void TtyPresenter::AppendMove(std::string& out, int column, int row) {
  if (column == column_ && row == row_) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
  column_ = column;
  row_ = row;
}

void TtyPresenter::AppendChangedCells(std::string& out) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen_.cell(column, row);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      if (painted_ && shown == cell) continue;
      AppendMove(out, column, row);
      if (cell.attribute != attribute_) {
        out += Sgr(cell.attribute, depth_);
        attribute_ = cell.attribute;
      }
      AppendUtf8(out, Glyph(cell.character));
      shown = cell;
      // After column 80 the terminal waits to wrap; the next cell is always reached by a move.
      column_ = column == kColumns ? 0 : column + 1;
    }
  }
  painted_ = true;
}

void TtyPresenter::Flush() {
  if (finished_ || !dirty_) return;
  dirty_ = false;
  std::string cells;
  AppendChangedCells(cells);
  std::string out;
  int terminal_cursor = cursor_visible_;
  // The cursor is hidden while cells are painted, so it does not flicker across the screen.
  if (!cells.empty() && terminal_cursor != 0) {
    out += "\x1b[?25l";
    terminal_cursor = 0;
  }
  out += cells;
  AppendMove(out, screen_.cursor_column(), screen_.cursor_row());
  const int wanted = screen_.cursor_visible() ? 1 : 0;
  if (terminal_cursor != wanted) out += wanted == 1 ? "\x1b[?25h" : "\x1b[?25l";
  cursor_visible_ = wanted;
  if (!out.empty()) write_(out);
}

void TtyPresenter::Finish() {
  if (finished_) return;
  FlushNow();
  finished_ = true;
  std::string out = "\x1b[0m\x1b[?25h";
  // The shell prompt starts a line of its own.
  if (screen_.cursor_column() != 1) out += "\r\n";
  write_(out);
}

}  // namespace dorva::ui
