// Shows the screen model in the top-left 80x25 corner of a terminal's normal screen, so the
// last frame stays in view after the run, with the rows' overflow to the right of it on a
// wider terminal. Only cells changed since the last frame are sent, and only on a flush:
// before the keyboard blocks, on console output, and at the end. After a resize, or a
// continue after a stop, the terminal is cleared and every cell that fits is painted again;
// on a terminal smaller than the screen the screen is cut at its edges, never wrapped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/fd_output.h"
#include "platform/console/terminal_facts.h"
#include "platform/console/terminal_watch.h"
#include "ui/glyph_table.h"
#include "ui/screen.h"

namespace dorva::ui {

class TtyPresenter : public ScreenObserver {
 public:
  // Clears the terminal; the first flush paints every cell. `screen` and `watch` outlive it.
  TtyPresenter(const Screen& screen, console::ColourDepth depth, GlyphTable glyphs,
               console::OutputSink write, const console::TerminalWatch& watch);

  // Console output has already changed its cells when it is told. A progress line shows
  // while the work it announces goes on.
  void OnConsoleText(std::string_view) override { FlushNow(); }
  void OnConsoleLineEnd() override { FlushNow(); }
  void OnDialogLine(std::string_view) override {}
  void OnScreenChanged() override { dirty_ = true; }
  void OnShowRequested() override { Flush(); }

  void Flush();
  // The last frame, then plain colours, the cursor shown, and the cursor at the start of a
  // line for the shell prompt. Safe to call more than once; nothing is shown afterwards.
  void Finish();

  // Resets colours and shows the cursor on a fresh line: what an abrupt end sends.
  static constexpr std::string_view kResetSequence = "\x1b[0m\x1b[?25h\r\n";

 private:
  void FlushNow() {
    dirty_ = true;
    Flush();
  }
  // After a resize or a continue: the terminal cleared, and all of it to be painted.
  void TakeTerminalChanges(std::string& out);
  void AppendChangedCells(std::string& out);
  void AppendCell(std::string& out, int column, int row, const Cell& cell);
  void AppendMove(std::string& out, int column, int row);

  const Screen& screen_;
  console::ColourDepth depth_;
  GlyphTable glyphs_;
  console::OutputSink write_;
  const console::TerminalWatch& watch_;
  std::uint32_t changes_seen_;
  console::TerminalSize size_;
  std::array<std::vector<Cell>, kRows> shown_{};  // what each row shows, as far as painted
  bool dirty_ = true;
  bool finished_ = false;
  int attribute_ = -1;  // the colours the terminal writes in; -1 before the first
  int column_ = 1;      // where the terminal's cursor is; 0 when not known
  int row_ = 1;
  int cursor_visible_ = -1;  // 1 shown, 0 hidden, -1 not known
};

}  // namespace dorva::ui
