#include "ui/plain_presenter.h"

#include "platform/base/string_ops.h"

namespace dorva::ui {

void PlainPresenter::OnConsoleText(std::string_view text) {
  open_line_ += text;
  line_open_ = true;
}

void PlainPresenter::OnConsoleLineEnd() {
  WriteLine(open_line_);
  open_line_.clear();
  line_open_ = false;
}

void PlainPresenter::OnDialogLine(std::string_view line) { WriteLine(line); }

void PlainPresenter::Finish() {
  if (line_open_) OnConsoleLineEnd();
}

void PlainPresenter::WriteLine(std::string_view cp866_text) {
  // Names the operator wrote may hold any byte: a control byte other than the tab is shown
  // by its code, never sent raw.
  std::string line = glyphs_.Text(EscapeControlBytes(cp866_text));
  line += '\n';
  write_(line);
}

}  // namespace dorva::ui
