// The text buffer as the repair passes and the memo transfer share it: a fixed block, the
// number of text bytes at its start, and the flag that says the text was altered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorva {

// 65,523 bytes: the size of both blocks of the original reader, kept for the same limits.
inline constexpr std::size_t kTextBlockSize = 65523;

struct TextBuffer {
  std::span<std::uint8_t> block;  // the bytes behind `length` are left over, never text
  std::uint16_t length = 0;
  bool changed = false;
};

}  // namespace dorva
