// The one 80x25 text screen of the converter and its single current colour: cells of a code
// page 866 character and an attribute byte, framed boxes with shadows, whole-screen images,
// the cursor, and the console's line output. Everything is drawn into this model; a
// presenter (a terminal, plain lines, or a test) is told what changed. Lines that are no part
// of the written screens may run past column 80 on a wider terminal: those cells are the
// row's overflow, which only such a terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace dorva::ui {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The whole screen, row after row: what SaveScreen hands out and RestoreScreen consumes.
using ScreenImage = std::unique_ptr<std::array<Cell, kColumns * kRows>>;

// What a presenter hears from the screen.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // Console line output: text written at the cursor, and the end of a line.
  virtual void OnConsoleText(std::string_view text) = 0;
  virtual void OnConsoleLineEnd() = 0;
  // The text form of a dialog, one line at a time (only plain output shows it).
  virtual void OnDialogLine(std::string_view line) = 0;
  // Cells, the cursor position or its shape changed.
  virtual void OnScreenChanged() = 0;
  // The cells should be shown now rather than at the next line end or key read.
  virtual void OnShowRequested() {}
};

// Frame sets for DrawBox.
enum FrameSet : int { kFrameBlank = 0, kFrameSingle = 1, kFrameDouble = 2, kFrameMixed = 3 };

inline constexpr std::uint8_t kShadowAttribute = 8;

// A colour spec such as "W+/N" or "*GR+/B" as an attribute byte.
std::uint8_t ColourFromSpec(std::string_view spec);

class Screen {
 public:
  Screen();

  void SetObserver(ScreenObserver* observer) { observer_ = observer; }
  ScreenObserver* observer() const { return observer_; }

  // Clears the screen, homes the cursor and sets the current colour to 7.
  void InitScreen();

  // The current colour from the part of `text` before its first comma.
  void SetColours(std::string_view text);
  std::uint8_t colour() const { return colour_; }
  void set_colour(std::uint8_t attribute) { colour_ = attribute; }

  // Cell writes in the current colour; they neither use nor move the cursor. Cells right of
  // column 80 or below row 25 are dropped; so are cells left of column 1 or above row 1.
  void PutChar(int column, int row, std::uint8_t character);
  void PutString(int column, int row, std::string_view text);
  void DrawBox(int left, int top, int right, int bottom, int frame_set, bool shadow);
  void ShadeArea(int left, int top, int right, int bottom, std::uint8_t attribute);

  ScreenImage SaveScreen() const;
  void RestoreScreen(ScreenImage image);

  void HideCursor();
  void ShowCursor();
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  void SetCursor(int column, int row);

  // The console's line output: writes at the cursor in the current colour, wraps at column 80
  // and scrolls at the end of row 25, the new bottom line blank in the current colour.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // A console line the written screens do not fix (a summary, a warning, a report): it is
  // broken into rows of the line width at word boundaries, a word longer than a row where the
  // row is full, and the columns right of 80 go to each row's overflow. A presenter hears it
  // whole, as one console line.
  void WriteWideLine(std::string_view text);
  // The width wide lines are broken at: the terminal's, and never less than 80.
  void set_line_width(int columns);
  int line_width() const { return line_width_; }

  // A dialog's text form, for presenters that show no cells.
  void DialogLine(std::string_view line);

  // Asks the presenter to show the cells now (a count that changes inside an open line).
  void Show();

  const Cell& cell(int column, int row) const { return cells_[Index(column, row)]; }
  // The cells of `row` from column 81 on; empty unless a wide line reached there.
  const std::vector<Cell>& overflow(int row) const { return overflow_[row - 1]; }

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void PutCell(int column, int row, std::uint8_t character);
  // A character written beyond column 80 without wrapping goes to the row's overflow.
  void ConsoleChar(std::uint8_t character, bool wraps = true);
  void ScrollUp();
  void Changed();
  // Tells the observer of a whole line written (its text, then its end) and of the change.
  void LineWritten(std::string_view text);

  std::array<Cell, kColumns * kRows> cells_{};
  std::array<std::vector<Cell>, kRows> overflow_{};
  int line_width_ = kColumns;
  std::uint8_t colour_ = 7;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  bool cursor_visible_ = true;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace dorva::ui
