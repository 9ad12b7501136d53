// The run's log for --log FILE: every console line and every line of a question or notice,
// as plain output shows them, appended to the file between a stamped first line and a
// stamped last line that gives the exit status. It stands between the screen and its
// presenter, so what the operator sees is what the log keeps.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files/append_file.h"
#include "ui/screen.h"

namespace dorva::convert {

class RunLog final : public ui::ScreenObserver {
 public:
  using Stamp = std::function<std::string()>;
  // Puts itself between `screen` and its presenter until it is destroyed.
  RunLog(ui::Screen& screen, AppendFile& file, Stamp stamp);
  ~RunLog() override;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // The stamped last line, once the run has ended with `status`.
  void End(int status);
  // Success, or the OS error of the first write that failed; nothing is written after it.
  const Status& status() const { return status_; }

  void OnConsoleText(std::string_view text) override;
  void OnConsoleLineEnd() override;
  void OnDialogLine(std::string_view line) override;
  void OnScreenChanged() override;
  void OnShowRequested() override;

 private:
  void Append(std::string_view cp866_line);

  ui::Screen& screen_;
  ui::ScreenObserver* presenter_;
  AppendFile& file_;
  Stamp stamp_;
  std::string line_;  // the console line still open
  Status status_;
};

}  // namespace dorva::convert
