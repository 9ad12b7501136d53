// Plain output, for a run without a terminal: each console line goes to the output as one
// text line in the terminal's character set, in order, never broken, and a dialog as the
// lines of its text form; a control byte other than the tab is shown as its code ("<00>").
// Only whole lines are written: a console line still open when a dialog speaks follows the
// dialog's lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/fd_output.h"
#include "ui/glyph_table.h"
#include "ui/screen.h"

namespace dorva::ui {

class PlainPresenter : public ScreenObserver {
 public:
  PlainPresenter(console::OutputSink write, GlyphTable glyphs)
      : write_(std::move(write)), glyphs_(std::move(glyphs)) {}

  void OnConsoleText(std::string_view text) override;
  void OnConsoleLineEnd() override;
  void OnDialogLine(std::string_view line) override;
  void OnScreenChanged() override {}

  // Writes a console line that never ended; safe to call more than once.
  void Finish();

 private:
  void WriteLine(std::string_view cp866_text);

  console::OutputSink write_;
  GlyphTable glyphs_;
  std::string open_line_;
  bool line_open_ = false;
};

}  // namespace dorva::ui
