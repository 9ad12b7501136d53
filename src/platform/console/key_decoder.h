// Turns the bytes a terminal sends into keystrokes: cursor-key sequences (xterm, the Linux
// console, tmux/screen) as scan codes, CR or LF as Enter, letters of the terminal's character
// set as code page 866 codes, other bytes as themselves. A sequence it does not know is
// swallowed whole, and so is a letter code page 866 lacks.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/keyboard.h"

namespace dorva::console {

// Bytes in, keys out: how a keyboard reads its input.
class InputDecoder {
 public:
  virtual ~InputDecoder() = default;
  // Takes the next byte in; keys it completes become ready for TakeKey.
  virtual void Feed(std::uint8_t byte) = 0;
  // No byte followed within the short wait, or the input ended: what is held back becomes
  // keys, or is dropped.
  virtual void Pause() = 0;
  // True while bytes are held back that the short wait should settle.
  virtual bool holding() const = 0;
  virtual std::optional<Key> TakeKey() = 0;
  // Drops the keys still waiting from the line of input the last key came from.
  virtual void DropRestOfLine() {}
  // Drops everything held and every key not yet taken.
  virtual void Reset() = 0;
  // The answers of the question about to be read (Keyboard::OfferAnswers).
  virtual void OfferAnswers(std::span<const std::string> /*answers*/) {}
};

class KeyDecoder final : public InputDecoder {
 public:
  explicit KeyDecoder(const Charset& charset = Charset::Utf8()) : letters_(charset) {}

  void Feed(std::uint8_t byte) override;
  // A lone Esc becomes the Esc key, and a sequence cut off part way is dropped.
  void Pause() override;
  // True while the bytes of an unfinished sequence or letter are held back.
  bool holding() const override { return state_ != State::kGround || letters_.holding(); }
  std::optional<Key> TakeKey() override;
  void Reset() override;

 private:
  enum class State { kGround, kEscape, kControlSequence, kShiftThree, kLinuxFunction };

  void FeedGround(std::uint8_t byte);
  void FeedAscii(std::uint8_t byte);
  void FeedEscape(std::uint8_t byte);
  void FeedSequence(std::uint8_t byte);
  void FinishSequence(std::uint8_t final_byte);
  void Emit(Key key) { keys_.push_back(key); }

  State state_ = State::kGround;
  std::string parameters_;
  bool overlong_ = false;
  Charset::Reader letters_;
  std::deque<Key> keys_;
};

}  // namespace dorva::console
