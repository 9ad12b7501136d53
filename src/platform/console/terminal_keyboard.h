// The keyboard on an input file descriptor, read as keys or as answer lines. Read as keys, a
// terminal is in raw mode (no echo, one key at a time) until Restore; read as answer lines,
// it keeps its line editing and echo. Either way only Ctrl+C signals. From a pipe or a file
// the same decoding, and Esc for ever once the input ends, so an unattended run declines
// every question.
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/console/key_decoder.h"
#include "platform/console/keyboard.h"

namespace dorva::console {

enum class KeyboardInput { kKeys, kAnswerLines };

class TerminalKeyboard : public Keyboard {
 public:
  // `before_wait` runs whenever the keyboard is about to block, so that what the operator
  // is asked about is on the screen first.
  TerminalKeyboard(int fd, std::function<void()> before_wait,
                   KeyboardInput input = KeyboardInput::kKeys);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // A signal that interrupts the wait ends the run (StopIfSignalled).
  Key ReadKey() override;
  void AnswerTaken() override { decoder_->DropRestOfLine(); }
  // Puts the terminal's input modes back; safe to call more than once.
  void Restore();

  // True while the terminal's modes are changed (raw, or line modes without suspend).
  bool raw() const { return saved_modes_.has_value(); }

 private:
  bool WaitForInput(int milliseconds);
  void ReadInput();

  int fd_;
  std::function<void()> before_wait_;
  std::unique_ptr<InputDecoder> decoder_;
  bool at_end_ = false;
  std::optional<termios> saved_modes_;
};

}  // namespace dorva::console
