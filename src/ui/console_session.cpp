#include "ui/console_session.h"

#include <unistd.h>

#include "platform/console/fd_output.h"
#include "platform/console/stop_signals.h"
#include "platform/console/terminal_restore.h"

namespace dorva::ui {

ConsoleMode ChooseConsoleMode(const console::TerminalFacts& facts) {
  const bool usable = facts.input_is_terminal && facts.output_is_terminal &&
                      facts.columns >= kColumns && facts.rows >= kRows &&
                      !facts.term.empty() && facts.term != "dumb";
  return usable ? ConsoleMode::kTerminal : ConsoleMode::kPlain;
}

ConsoleSession::ConsoleSession(Screen& screen, const console::Charset& charset)
    : screen_(screen), watch_(STDOUT_FILENO) {
  console::InstallStopSignals();
  console::InstallTerminalSignals();
  const console::TerminalFacts facts = console::ReadTerminalFacts();
  mode_ = ChooseConsoleMode(facts);
  if (mode_ == ConsoleMode::kTerminal) {
    screen_.set_line_width(facts.columns);
    tty_ = std::make_unique<TtyPresenter>(screen_, console::ColourDepthFor(facts.term),
                                          GlyphTable(charset, GlyphTable::Controls::kPictures),
                                          output_.Sink(), watch_);
    console::SetEmergencyResetSequence(TtyPresenter::kResetSequence);
    screen_.SetObserver(tty_.get());
    speaker_ = std::make_unique<console::BellSpeaker>(STDOUT_FILENO);
    keyboard_ = std::make_unique<console::TerminalKeyboard>(
        STDIN_FILENO, [this] { tty_->Flush(); }, console::KeyboardInput::kKeys, charset);
  } else {
    plain_ = std::make_unique<PlainPresenter>(output_.Sink(),
                                              GlyphTable(charset, GlyphTable::Controls::kAsIs));
    screen_.SetObserver(plain_.get());
    speaker_ = std::make_unique<console::SilentSpeaker>();
    // Plain lines are written as they end, so there is nothing to show before a wait.
    keyboard_ = std::make_unique<console::TerminalKeyboard>(
        STDIN_FILENO, nullptr, console::KeyboardInput::kAnswerLines, charset);
  }
}

ConsoleSession::~ConsoleSession() { Restore(); }

void ConsoleSession::Restore() {
  if (restored_) return;
  restored_ = true;
  screen_.SetObserver(nullptr);
  if (tty_) tty_->Finish();
  if (plain_) plain_->Finish();
  console::ClearEmergencyResetSequence();
  keyboard_->Restore();
}

}  // namespace dorva::ui
