#include "text/text_repair.h"

#include <algorithm>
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

namespace {

// True when any of the eight bytes of `word` is `byte`.
constexpr bool Holds(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ (0x0101010101010101ull * byte);
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

}  // namespace

// One pass that copies the text down over the removed pairs. Removing 8D 0A and going on
// from the joined line, as the reader's own pass does, comes to this: a line feed whose
// preceding byte in the text as kept so far is 8D takes that byte away and is dropped itself
// (so 8D 8D 0A 0A vanishes whole). Eight bytes without a line feed are moved at once.
void RemoveSoftBreaks(TextBuffer& text) {
  std::uint8_t* bytes = text.block.data();
  const std::size_t length = text.length;
  std::size_t kept = 0;
  std::size_t read = 0;
  while (read < length) {
    if (length - read >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + read, 8);
      if (!Holds(word, kLineFeed)) {
        // `kept` is never past `read`, so the word lands on bytes already read.
        std::memcpy(bytes + kept, &word, 8);
        kept += 8;
        read += 8;
        continue;
      }
    }
    const std::size_t stop = std::min(length, read + 8);
    for (; read < stop; ++read) {
      const std::uint8_t byte = bytes[read];
      if (byte == kLineFeed && kept > 0 && bytes[kept - 1] == kSoftBreak) {
        --kept;
        text.changed = true;
      } else {
        bytes[kept++] = byte;
      }
    }
  }
  text.length = static_cast<std::uint16_t>(kept);
}

// Both marks hold an FE, so only the places of FE bytes are looked at (eight bytes without
// one are passed at once): an FE after 7B is an opening mark (tested first, as the
// left-to-right pass would), one before 3E 7D a closing mark. Neither rewritten byte can
// start a mark of its own, so the search goes on behind it.
void RewriteBraceMarks(TextBuffer& text) {
  const std::size_t length = text.length;
  std::uint8_t* bytes = text.block.data();
  std::size_t q = 0;
  while (q < length) {
    if (length - q >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + q, 8);
      if (!Holds(word, kMark)) {
        q += 8;
        continue;
      }
    }
    for (const std::size_t stop = std::min(length, q + 8); q < stop; ++q) {
      if (bytes[q] != kMark) continue;
      if (q >= 1 && bytes[q - 1] == kLeftBrace) {
        bytes[q] = kGreater;
        text.changed = true;
      } else if (q + 2 < length && bytes[q + 1] == kGreater && bytes[q + 2] == kRightBrace) {
        bytes[q + 1] = kMark;
        text.changed = true;
        ++q;
      }
    }
  }
}

}  // namespace dorva
