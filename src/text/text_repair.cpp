#include "text/text_repair.h"

#include <cstring>

namespace dorva {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kSoftBreak = 0x8D;
constexpr std::uint8_t kLeftBrace = 0x7B;
constexpr std::uint8_t kRightBrace = 0x7D;
constexpr std::uint8_t kGreater = 0x3E;
constexpr std::uint8_t kMark = 0xFE;

}  // namespace

std::uint16_t FindLineEnd(const TextBuffer& text, std::uint16_t position) {
  if (position >= text.length) return position;
  const std::uint8_t* start = text.block.data();
  const void* found = std::memchr(start + position, kLineFeed, text.length - position);
  if (found == nullptr) return text.length;
  return static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(found) - start + 1);
}

void DeleteTextByte(TextBuffer& text, std::uint16_t position) {
  std::uint8_t* at = text.block.data() + position;
  std::memmove(at, at + 1, static_cast<std::size_t>(text.length - position - 1));
  --text.length;
  text.changed = true;
}

void RemoveSoftBreaks(TextBuffer& text) {
  std::uint16_t position = 0;
  while (position < text.length) {
    position = FindLineEnd(text, position);
    if (position >= 2 && text.block[position - 1] == kLineFeed &&
        text.block[position - 2] == kSoftBreak) {
      // Go on from the first byte of the line just joined on, so a run of soft-broken lines
      // collapses into one.
      position -= 2;
      DeleteTextByte(text, position);
      DeleteTextByte(text, position);
    }
  }
}

// Both marks hold an FE, so only the places of FE bytes are looked at: an FE after 7B is an
// opening mark (tested first, as the left-to-right pass would), one before 3E 7D a closing
// mark. Neither rewritten byte can start a mark of its own, so the search goes on behind it.
void RewriteBraceMarks(TextBuffer& text) {
  const std::size_t length = text.length;
  std::uint8_t* bytes = text.block.data();
  std::size_t from = 0;
  while (from < length) {
    auto* found = static_cast<std::uint8_t*>(std::memchr(bytes + from, kMark, length - from));
    if (found == nullptr) return;
    const std::size_t q = static_cast<std::size_t>(found - bytes);
    from = q + 1;
    if (q >= 1 && bytes[q - 1] == kLeftBrace) {
      bytes[q] = kGreater;
      text.changed = true;
    } else if (q + 2 < length && bytes[q + 1] == kGreater && bytes[q + 2] == kRightBrace) {
      bytes[q + 1] = kMark;
      text.changed = true;
      from = q + 2;
    }
  }
}

}  // namespace dorva
