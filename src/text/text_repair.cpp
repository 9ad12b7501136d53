#include "text/text_repair.h"

#include <algorithm>
#include <cstring>

#include "text/text_repair_paths.h"

namespace dorva {

using repair_paths::kLineFeed;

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
#if defined(__x86_64__)
  if (repair_paths::WideFormAvailable()) return repair_paths::RemoveSoftBreaksWide(text);
#endif
  repair_paths::RemoveSoftBreaksPortable(text);
}

void RewriteBraceMarks(TextBuffer& text) {
#if defined(__x86_64__)
  if (repair_paths::WideFormAvailable()) return repair_paths::RewriteBraceMarksWide(text);
#endif
  repair_paths::RewriteBraceMarksPortable(text);
}

void RepairMessageText(TextBuffer& text) {
  RemoveSoftBreaks(text);
  RewriteBraceMarks(text);
}

namespace repair_paths {
namespace {

// True when any of the eight bytes of `word` is `byte`.
constexpr bool Holds(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ (0x0101010101010101ull * byte);
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

}  // namespace

// Removing 8D 0A and going on from the joined line, as the reader's own pass does, comes to
// this: a line feed whose preceding byte in the text as kept so far is 8D takes that byte
// away and is dropped itself (so 8D 8D 0A 0A vanishes whole).
std::size_t KeepSoftBreakRange(std::uint8_t* bytes, std::size_t kept, std::size_t read,
                               std::size_t stop, bool& changed) {
  for (; read < stop; ++read) {
    const std::uint8_t byte = bytes[read];
    if (byte == kLineFeed && kept > 0 && bytes[kept - 1] == kSoftBreak) {
      --kept;
      changed = true;
    } else {
      bytes[kept++] = byte;
    }
  }
  return kept;
}

// An FE after 7B is an opening mark (tested first, as the left-to-right pass would), one
// before 3E 7D a closing mark. Neither rewritten byte can start a mark of its own, so the
// search goes on behind it.
std::size_t RewriteBraceMarkRange(std::uint8_t* bytes, std::size_t length, std::size_t q,
                                  std::size_t stop, bool& changed) {
  for (; q < stop; ++q) {
    if (bytes[q] != kMark) continue;
    if (q >= 1 && bytes[q - 1] == kLeftBrace) {
      bytes[q] = kGreater;
      changed = true;
    } else if (q + 2 < length && bytes[q + 1] == kGreater && bytes[q + 2] == kRightBrace) {
      bytes[q + 1] = kMark;
      changed = true;
      ++q;
    }
  }
  return q;
}

// One pass that copies the text down over the removed pairs, eight bytes at a time where it
// can: eight bytes without a line feed are moved at once, and four whole pairs are dropped
// at once (nothing of them stays, whatever was kept before). A line feed that opens the
// eight after a kept 8D goes alone, so the pairs behind it are met whole.
void RemoveSoftBreaksPortable(TextBuffer& text) {
  std::uint8_t* bytes = text.block.data();
  const std::size_t length = text.length;
  std::uint64_t pairs;
  constexpr std::uint8_t kPairs[8] = {kSoftBreak, kLineFeed, kSoftBreak, kLineFeed,
                                      kSoftBreak, kLineFeed, kSoftBreak, kLineFeed};
  std::memcpy(&pairs, kPairs, 8);
  std::size_t kept = 0;
  std::size_t read = 0;
  while (read < length) {
    std::size_t stop = std::min(length, read + 8);
    if (length - read >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + read, 8);
      if (word == pairs) {
        text.changed = true;
        read += 8;
        continue;
      }
      if (!Holds(word, kLineFeed)) {
        // `kept` is never past `read`, so the word lands on bytes already read.
        std::memcpy(bytes + kept, &word, 8);
        kept += 8;
        read += 8;
        continue;
      }
      if (bytes[read] == kLineFeed && kept > 0 && bytes[kept - 1] == kSoftBreak) stop = read + 1;
    }
    kept = KeepSoftBreakRange(bytes, kept, read, stop, text.changed);
    read = stop;
  }
  text.length = static_cast<std::uint16_t>(kept);
}

// Both marks hold an FE, so only the places of FE bytes are looked at (eight bytes without
// one are passed at once).
void RewriteBraceMarksPortable(TextBuffer& text) {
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
    q = RewriteBraceMarkRange(bytes, length, q, std::min(length, q + 8), text.changed);
  }
}

}  // namespace repair_paths
}  // namespace dorva
