#include "convert/run_log.h"

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"

namespace dorva::convert {

RunLog::RunLog(ui::Screen& screen, AppendFile& file, Stamp stamp)
    : screen_(screen), presenter_(screen.observer()), file_(file), stamp_(std::move(stamp)) {
  screen_.SetObserver(this);
  Append("--- dorva-convert run started " + stamp_());
}

RunLog::~RunLog() { screen_.SetObserver(presenter_); }

void RunLog::End(int status) {
  // A line left open by a stop is kept as it stood.
  if (!line_.empty()) Append(line_);
  line_.clear();
  Append("--- run ended " + stamp_() + ", exit status " + std::to_string(status));
}

void RunLog::OnConsoleText(std::string_view text) {
  line_ += text;
  if (presenter_) presenter_->OnConsoleText(text);
}

void RunLog::OnConsoleLineEnd() {
  Append(line_);
  line_.clear();
  if (presenter_) presenter_->OnConsoleLineEnd();
}

void RunLog::OnDialogLine(std::string_view line) {
  Append(line);
  if (presenter_) presenter_->OnDialogLine(line);
}

void RunLog::OnScreenChanged() {
  if (presenter_) presenter_->OnScreenChanged();
}

void RunLog::OnShowRequested() {
  if (presenter_) presenter_->OnShowRequested();
}

void RunLog::Append(std::string_view cp866_line) {
  if (!status_.ok()) return;
  status_ = file_.Append(Cp866ToUtf8(EscapeControlBytes(cp866_line)) + "\n");
}

}  // namespace dorva::convert
