#include "ui/plain_presenter.h"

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
  std::string line = glyphs_.Text(cp866_text);
  line += '\n';
  write_(line);
}

}  // namespace dorva::ui
