// The keyboard on an input file descriptor, read as keys or as answer lines, in the
// terminal's character set. Read as keys, a terminal is in raw mode (no echo, one key at a
// time) until Restore; read as answer lines, it keeps its line editing and echo. Either way
// Ctrl+C signals and Ctrl+Z suspends, and Ctrl+\ does nothing. From a pipe or a file the same
// decoding, and Esc for ever once the input ends, so an unattended run declines every
// question.
#pragma once

#include <termios.h>

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>

#include "platform/console/charset.h"
#include "platform/console/key_decoder.h"
#include "platform/console/keyboard.h"

namespace dorva::console {

enum class KeyboardInput { kKeys, kAnswerLines };

class TerminalKeyboard : public Keyboard {
 public:
  // `before_wait` runs whenever the keyboard is about to block, so that what the operator
  // is asked about is on the screen first.
  TerminalKeyboard(int fd, std::function<void()> before_wait,
                   KeyboardInput input = KeyboardInput::kKeys,
                   const Charset& charset = Charset::Utf8());
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // A signal that interrupts the wait ends the run (StopIfSignalled). Once the program has
  // continued after a stop, the keys typed before are dropped and Resumed comes first.
  Key ReadKey() override;
  void AnswerTaken() override { decoder_->DropRestOfLine(); }
  void OfferAnswers(std::span<const std::string> answers) override {
    decoder_->OfferAnswers(answers);
  }
  // Puts the terminal's input modes back; safe to call more than once.
  void Restore();

  // True while the terminal's modes are changed (raw, or line modes without quit).
  bool raw() const { return saved_modes_.has_value(); }

 private:
  enum class Woken { kByInput, kByTimeout, kByTerminal };

  // Waits up to `milliseconds` (-1: for ever) for input, or for a terminal signal.
  Woken Wait(int milliseconds);
  void ReadInput();

  int fd_;
  std::function<void()> before_wait_;
  std::unique_ptr<InputDecoder> decoder_;
  bool at_end_ = false;
  std::uint32_t continues_seen_;
  std::optional<termios> saved_modes_;
};

}  // namespace dorva::console
