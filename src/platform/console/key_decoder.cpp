#include "platform/console/key_decoder.h"

#include <charconv>
#include <string_view>

#include "platform/base/cp866.h"

namespace dorva::console {

// A cursor key arrives as a control sequence, ESC [ parameters final (xterm, tmux, screen,
// the Linux console), or in application cursor mode as ESC O final. Parameters are decimal
// numbers split by ";": the key number of "~" keys first, then a modifier, 1 plus a bit sum
// in which 4 is Ctrl. The keys and their forms:
//
//   Up ESC[A  Down ESC[B  Home ESC[H ESC[1~ ESC[7~  End ESC[F ESC[4~ ESC[8~
//   PgUp ESC[5~  PgDn ESC[6~  Ctrl+PgUp ESC[5;5~ ESC[5^  Ctrl+PgDn ESC[6;5~ ESC[6^
//
// The Linux console sends its function keys as ESC [ [ letter, and rxvt ends shifted keys
// with "$". Anything else complete is a key the converter has no use for.

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::size_t kMaxParameters = 16;

bool IsParameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

struct Parameters {
  int number = 1;
  int modifier = 1;
  bool valid = true;
};

Parameters ParseParameters(std::string_view text) {
  Parameters p;
  int* fields[] = {&p.number, &p.modifier};
  for (int* field : fields) {
    if (text.empty()) break;
    const auto semicolon = text.find(';');
    const auto part = text.substr(0, semicolon);
    if (!part.empty()) {
      const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), *field);
      if (error != std::errc{} || end != part.data() + part.size()) p.valid = false;
    }
    text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
  }
  if (!text.empty()) p.valid = false;
  return p;
}

bool HasCtrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }

// Keys named by a letter: ESC [ A, ESC O A and their modified forms.
std::optional<std::uint8_t> LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    default: return std::nullopt;
  }
}

// Keys named by a number: ESC [ 5 ~ and the like.
std::optional<std::uint8_t> NumberKey(int number, bool ctrl) {
  switch (number) {
    case 1: case 7: return ctrl ? std::nullopt : std::optional<std::uint8_t>(kScanHome);
    case 4: case 8: return ctrl ? std::nullopt : std::optional<std::uint8_t>(kScanEnd);
    case 5: return ctrl ? kScanCtrlPageUp : kScanPageUp;
    case 6: return ctrl ? kScanCtrlPageDown : kScanPageDown;
    default: return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround: FeedGround(byte); break;
    case State::kEscape: FeedEscape(byte); break;
    case State::kControlSequence:
    case State::kShiftThree: FeedSequence(byte); break;
    case State::kLinuxFunction: state_ = State::kGround; break;
  }
}

// Bytes from 80h, and every byte while a letter is incomplete, are the character set's; a
// byte that breaks a letter off is read again on its own. What a letter comes to below 80h
// is read as ASCII.
void KeyDecoder::FeedGround(std::uint8_t byte) {
  if (byte < 0x80 && !letters_.holding()) return FeedAscii(byte);
  const std::optional<char32_t> letter = letters_.Feed(byte);
  if (!letter) return;
  if (*letter < 0x80) return FeedAscii(static_cast<std::uint8_t>(*letter));
  if (const int character = UnicodeToCp866(*letter); character >= 0) {
    Emit(Character(static_cast<std::uint8_t>(character)));
  }
}

void KeyDecoder::FeedAscii(std::uint8_t byte) {
  if (byte == kEscape) {
    state_ = State::kEscape;
  } else if (byte == '\r' || byte == '\n') {
    Emit(Character(kCharEnter));
  } else {
    Emit(Character(byte));
  }
}

void KeyDecoder::FeedEscape(std::uint8_t byte) {
  parameters_.clear();
  overlong_ = false;
  if (byte == '[') {
    state_ = State::kControlSequence;
  } else if (byte == 'O') {
    state_ = State::kShiftThree;
  } else if (byte == kEscape) {
    Emit(Character(kCharEscape));  // the first of two Esc presses
  } else {
    state_ = State::kGround;  // Alt with a key
  }
}

void KeyDecoder::FeedSequence(std::uint8_t byte) {
  if (state_ == State::kControlSequence && byte == '[' && parameters_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (IsFinal(byte)) {
    FinishSequence(byte);
  } else if (IsParameter(byte) || IsIntermediate(byte)) {
    if (parameters_.size() < kMaxParameters) {
      parameters_ += static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
  } else {
    // A control byte cannot belong to the sequence: drop what came so far and start over.
    state_ = State::kGround;
    Feed(byte);
  }
}

void KeyDecoder::FinishSequence(std::uint8_t final_byte) {
  state_ = State::kGround;
  const Parameters p = ParseParameters(parameters_);
  if (overlong_ || !p.valid) return;
  std::optional<std::uint8_t> scan;
  if (final_byte == '~' || final_byte == '^' || final_byte == '$') {
    scan = NumberKey(p.number, final_byte == '^' || HasCtrl(p.modifier));
  } else if (!HasCtrl(p.modifier)) {
    scan = LetterKey(final_byte);
  }
  if (scan) Emit(Scan(*scan));
}

void KeyDecoder::Pause() {
  if (state_ == State::kEscape) Emit(Character(kCharEscape));
  state_ = State::kGround;
  letters_.Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  letters_.Reset();
  keys_.clear();
}

std::optional<Key> KeyDecoder::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace dorva::console
