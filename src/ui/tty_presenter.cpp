#include "ui/tty_presenter.h"

#include <algorithm>

namespace dorva::ui {

namespace {

// Text-mode colour numbers (blue is 1, red 4) to ANSI ones (red is 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What stands right of a row's overflow: the blank of a cleared text screen.
constexpr Cell kBlank{' ', 7};

constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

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

// A terminal that does not tell its size is taken to hold the screen.
console::TerminalSize Usable(console::TerminalSize size) {
  if (size.columns <= 0) size.columns = kColumns;
  if (size.rows <= 0) size.rows = kRows;
  return size;
}

}  // namespace

TtyPresenter::TtyPresenter(const Screen& screen, console::ColourDepth depth, GlyphTable glyphs,
                           console::OutputSink write, const console::TerminalWatch& watch)
    : screen_(screen),
      depth_(depth),
      glyphs_(std::move(glyphs)),
      write_(std::move(write)),
      watch_(watch),
      changes_seen_(watch.changes()),
      size_(Usable(watch.size())) {
  write_(kClear);
}

void TtyPresenter::TakeTerminalChanges(std::string& out) {
  const std::uint32_t changes = watch_.changes();
  if (changes == changes_seen_) return;
  changes_seen_ = changes;
  size_ = Usable(watch_.size());
  // Whatever the terminal did to its screen, nothing of it is known now.
  out += kClear;
  for (auto& row : shown_) row.clear();
  attribute_ = -1;
  cursor_visible_ = -1;
  column_ = 1;
  row_ = 1;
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

void TtyPresenter::AppendCell(std::string& out, int column, int row, const Cell& cell) {
  AppendMove(out, column, row);
  if (cell.attribute != attribute_) {
    out += Sgr(cell.attribute, depth_);
    attribute_ = cell.attribute;
  }
  out += glyphs_[cell.character];
  // In the last column the terminal waits to wrap; the next cell is always reached by a move.
  column_ = column >= size_.columns ? 0 : column + 1;
}

// Row by row, as far as the terminal reaches: the 80 columns, then the overflow, then blanks
// where a longer overflow was shown before. A cell not shown since the terminal was cleared
// is painted, unless nothing stands there.
void TtyPresenter::AppendChangedCells(std::string& out) {
  for (int row = 1; row <= std::min(kRows, size_.rows); ++row) {
    std::vector<Cell>& shown = shown_[static_cast<std::size_t>(row - 1)];
    const std::vector<Cell>& overflow = screen_.overflow(row);
    const auto known = static_cast<int>(shown.size());
    const int model_width = kColumns + static_cast<int>(overflow.size());
    const int width = std::min(std::max(model_width, known), size_.columns);
    if (known < width) shown.resize(static_cast<std::size_t>(width), kBlank);
    const auto paint = [&](int column, const Cell& cell) {
      Cell& on_terminal = shown[static_cast<std::size_t>(column - 1)];
      if (column <= known && on_terminal == cell) return;
      AppendCell(out, column, row, cell);
      on_terminal = cell;
    };
    for (int column = 1; column <= std::min(width, kColumns); ++column) {
      paint(column, screen_.cell(column, row));
    }
    for (int column = kColumns + 1; column <= width; ++column) {
      if (column <= model_width) {
        paint(column, overflow[static_cast<std::size_t>(column - kColumns - 1)]);
      } else if (column <= known) {
        paint(column, kBlank);
      }
    }
  }
}

void TtyPresenter::Flush() {
  if (finished_) return;
  std::string out;
  TakeTerminalChanges(out);
  if (!dirty_ && out.empty()) return;
  dirty_ = false;
  std::string cells;
  AppendChangedCells(cells);
  int terminal_cursor = cursor_visible_;
  // The cursor is hidden while cells are painted, so it does not flicker across the screen.
  if (!cells.empty() && terminal_cursor != 0) {
    out += "\x1b[?25l";
    terminal_cursor = 0;
  }
  out += cells;
  AppendMove(out, std::min(screen_.cursor_column(), size_.columns),
             std::min(screen_.cursor_row(), size_.rows));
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
