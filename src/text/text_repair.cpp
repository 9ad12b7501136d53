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
  while (position < text.length && text.block[position] != kLineFeed) ++position;
  if (position < text.length) ++position;
  return position;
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

void RewriteBraceMarks(TextBuffer& text) {
  const std::size_t length = text.length;
  std::uint8_t* bytes = text.block.data();
  for (std::size_t p = 0; p < length; ++p) {
    if (bytes[p] == kLeftBrace && p + 1 < length && bytes[p + 1] == kMark) {
      bytes[p + 1] = kGreater;
      text.changed = true;
    } else if (bytes[p] == kMark && p + 2 < length && bytes[p + 1] == kGreater &&
               bytes[p + 2] == kRightBrace) {
      bytes[p + 1] = kMark;
      text.changed = true;
    }
  }
}

}  // namespace dorva
