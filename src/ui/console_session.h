// The console the converter runs on, chosen once at start: the screen drawn on a terminal of
// at least 80x25 whose TERM is not "dumb", plain lines otherwise, either way in the
// terminal's character set. It owns the presenter, the keyboard and the speaker, and Restore
// puts the terminal back.
#pragma once

#include <unistd.h>

#include <memory>
#include <string_view>

#include "platform/console/charset.h"
#include "platform/console/fd_output.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "platform/console/terminal_facts.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_signals.h"
#include "ui/plain_presenter.h"
#include "ui/screen.h"
#include "ui/tty_presenter.h"

namespace dorva::ui {

enum class ConsoleMode { kTerminal, kPlain };

ConsoleMode ChooseConsoleMode(const console::TerminalFacts& facts);

class ConsoleSession {
 public:
  // Installs the stop and terminal signals and becomes `screen`'s presenter, writing and
  // reading in `charset`; `screen` outlives it. On a terminal, wide lines take its width.
  ConsoleSession(Screen& screen, const console::Charset& charset);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  ConsoleMode mode() const { return mode_; }
  console::Keyboard& keyboard() { return *keyboard_; }
  console::Speaker& speaker() { return *speaker_; }
  // The error number of the first write of the screen or its lines to standard output that
  // failed; 0 while none has.
  int output_error() const { return output_.error(); }

  // Shows the last frame (or writes the open line), then puts back every terminal mode and
  // the cursor. Safe to call more than once; the screen is shown no more afterwards.
  void Restore();

 private:
  Screen& screen_;
  console::SignalTerminalWatch watch_;
  console::WatchedOutput output_{STDOUT_FILENO};
  ConsoleMode mode_;
  std::unique_ptr<TtyPresenter> tty_;
  std::unique_ptr<PlainPresenter> plain_;
  std::unique_ptr<console::Speaker> speaker_;
  std::unique_ptr<console::TerminalKeyboard> keyboard_;
  bool restored_ = false;
};

}  // namespace dorva::ui
