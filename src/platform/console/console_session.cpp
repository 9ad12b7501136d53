#include "platform/console/console_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/console/stop_signals.h"

namespace dorva::console {

namespace {

TerminalFacts ReadTerminalFacts() {
  TerminalFacts facts;
  facts.input_is_terminal = isatty(STDIN_FILENO) != 0;
  facts.output_is_terminal = isatty(STDOUT_FILENO) != 0;
  winsize size{};
  if (facts.output_is_terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  const char* term = std::getenv("TERM");
  facts.term = term == nullptr ? std::string_view{} : std::string_view{term};
  return facts;
}

}  // namespace

ConsoleMode ChooseConsoleMode(const TerminalFacts& facts) {
  const bool usable = facts.input_is_terminal && facts.output_is_terminal &&
                      facts.columns >= ui::kColumns && facts.rows >= ui::kRows &&
                      !facts.term.empty() && facts.term != "dumb";
  return usable ? ConsoleMode::kTerminal : ConsoleMode::kPlain;
}

ColourDepth ColourDepthFor(std::string_view term) {
  const bool video_terminal = term.starts_with("vt") && term.size() > 2 && term[2] >= '0' &&
                              term[2] <= '9';  // vt100, vt220, ...
  if (term.ends_with("-m") || term.find("mono") != std::string_view::npos || video_terminal) {
    return ColourDepth::kMonochrome;
  }
  constexpr std::array<std::string_view, 11> kSixteenColourFamilies = {
      "xterm", "tmux", "screen", "rxvt", "konsole", "gnome", "vte", "alacritty", "kitty",
      "foot", "putty"};
  for (std::string_view family : kSixteenColourFamilies) {
    if (term.starts_with(family)) return ColourDepth::kSixteen;
  }
  if (term.find("256color") != std::string_view::npos) return ColourDepth::kSixteen;
  if (term.find("color") != std::string_view::npos || term.starts_with("linux") ||
      term.starts_with("ansi") || term.starts_with("cygwin")) {
    return ColourDepth::kEight;
  }
  return ColourDepth::kMonochrome;
}

ConsoleSession::ConsoleSession(ui::Screen& screen) : screen_(screen) {
  InstallStopSignals();
  const TerminalFacts facts = ReadTerminalFacts();
  mode_ = ChooseConsoleMode(facts);
  if (mode_ == ConsoleMode::kTerminal) {
    tty_ = std::make_unique<TtyPresenter>(screen_, ColourDepthFor(facts.term),
                                          FdOutput(STDOUT_FILENO));
    SetEmergencyResetSequence(TtyPresenter::kResetSequence);
    screen_.SetObserver(tty_.get());
    speaker_ = std::make_unique<BellSpeaker>(STDOUT_FILENO);
    keyboard_ = std::make_unique<TerminalKeyboard>(STDIN_FILENO, [this] { tty_->Flush(); });
  } else {
    plain_ = std::make_unique<PlainPresenter>(FdOutput(STDOUT_FILENO));
    screen_.SetObserver(plain_.get());
    speaker_ = std::make_unique<SilentSpeaker>();
    // Plain lines are written as they end, so there is nothing to show before a wait.
    keyboard_ =
        std::make_unique<TerminalKeyboard>(STDIN_FILENO, nullptr, KeyboardInput::kAnswerLines);
  }
}

ConsoleSession::~ConsoleSession() { Restore(); }

void ConsoleSession::Restore() {
  if (restored_) return;
  restored_ = true;
  screen_.SetObserver(nullptr);
  if (tty_) tty_->Finish();
  if (plain_) plain_->Finish();
  ClearEmergencyResetSequence();
  keyboard_->Restore();
}

}  // namespace dorva::console
