// Shows the screen model in the top-left 80x25 corner of a terminal's normal screen, so the
// last frame stays in view after the run. Only cells changed since the last frame are sent,
// and only on a flush: before the keyboard blocks, on console output, and at the end.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/console/fd_output.h"
#include "platform/console/terminal_facts.h"
#include "ui/screen.h"

namespace dorva::ui {

class TtyPresenter : public ScreenObserver {
 public:
  // Clears the terminal; the first flush paints every cell.
  TtyPresenter(const Screen& screen, console::ColourDepth depth, console::OutputSink write);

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
  void AppendChangedCells(std::string& out);
  void AppendMove(std::string& out, int column, int row);

  const Screen& screen_;
  console::ColourDepth depth_;
  console::OutputSink write_;
  std::array<Cell, kColumns * kRows> shown_{};
  bool painted_ = false;
  bool dirty_ = true;
  bool finished_ = false;
  int attribute_ = -1;  // the colours the terminal writes in; -1 before the first
  int column_ = 1;      // where the terminal's cursor is; 0 when not known
  int row_ = 1;
  int cursor_visible_ = -1;  // 1 shown, 0 hidden, -1 not known
};

}  // namespace dorva::ui
