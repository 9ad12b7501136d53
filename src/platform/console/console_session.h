// The console the converter runs on, chosen once at start: the screen drawn on a terminal of
// at least 80x25 whose TERM is not "dumb", plain lines otherwise. It owns the presenter, the
// keyboard and the speaker, and Restore puts the terminal back.
#pragma once

#include <memory>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/console/plain_presenter.h"
#include "platform/console/speaker.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/tty_presenter.h"
#include "ui/screen.h"

namespace dorva::console {

enum class ConsoleMode { kTerminal, kPlain };

struct TerminalFacts {
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  int columns = 0;
  int rows = 0;
  std::string_view term;
};

ConsoleMode ChooseConsoleMode(const TerminalFacts& facts);

// Told by the terminal's name, as terminfo is not consulted: xterm-compatible terminals,
// tmux and screen have sixteen colours, the Linux console eight, a "-m" or "mono" type and
// the old video terminals none.
ColourDepth ColourDepthFor(std::string_view term);

class ConsoleSession {
 public:
  // Installs the stop signals and becomes `screen`'s presenter; `screen` outlives it.
  explicit ConsoleSession(ui::Screen& screen);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  ConsoleMode mode() const { return mode_; }
  Keyboard& keyboard() { return *keyboard_; }
  Speaker& speaker() { return *speaker_; }

  // Shows the last frame (or writes the open line), then puts back every terminal mode and
  // the cursor. Safe to call more than once; the screen is shown no more afterwards.
  void Restore();

 private:
  ui::Screen& screen_;
  ConsoleMode mode_;
  std::unique_ptr<TtyPresenter> tty_;
  std::unique_ptr<PlainPresenter> plain_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
  bool restored_ = false;
};

}  // namespace dorva::console
