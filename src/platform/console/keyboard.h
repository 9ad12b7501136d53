// Keystrokes as key codes: the character code of a key that makes a character, or the scan
// code of a cursor or function key. Keys typed ahead come back in the order they were typed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dorva::console {

// Scan codes of the keys the dialogs act on.
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanCtrlPageDown = 118;
inline constexpr std::uint8_t kScanCtrlPageUp = 132;

// Character codes.
inline constexpr std::uint8_t kCharEnter = 13;
inline constexpr std::uint8_t kCharEscape = 27;

// One keystroke. A letter and a cursor key may share a code ("H" and Up are both 72);
// `is_scan_code` tells them apart. Without a terminal a whole typed answer comes as one key
// too: `is_answer`, with the number of the answer chosen as its code (1 the first), or
// kAnswerNotUnderstood. `resumed` is no keystroke: the program continued after a stop, the
// keys typed before are gone, and the question waiting should be asked again.
struct Key {
  std::uint8_t code = 0;
  bool is_scan_code = false;
  bool is_answer = false;
  bool resumed = false;
  friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr std::uint8_t kAnswerNotUnderstood = 0;

inline constexpr Key Character(std::uint8_t code) { return Key{code, false, false}; }
inline constexpr Key Scan(std::uint8_t code) { return Key{code, true, false}; }
inline constexpr Key Answer(std::uint8_t number) { return Key{number, false, true}; }
inline constexpr Key Resumed() { return Key{0, false, false, true}; }

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next keystroke.
  virtual Key ReadKey() = 0;
  // The dialog that read the last keys has its answer: keys still waiting from the same
  // line of plain input are not for the next one.
  virtual void AnswerTaken() {}
  // The answers the question about to be read offers, in order, in code page 866: a typed
  // line that spells one of them, in any letter case, is that answer.
  virtual void OfferAnswers(std::span<const std::string> /*answers*/) {}
};

}  // namespace dorva::console
