// The forms each repair pass comes in: a portable one that works eight bytes at a time, and
// on x86-64 processors with AVX2 one that works on 32 or 64 bytes at once. The public passes
// pick the wide form where the processor has it; both give the same bytes and the same flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text_buffer.h"

namespace dorva::repair_paths {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kSoftBreak = 0x8D;
constexpr std::uint8_t kLeftBrace = 0x7B;
constexpr std::uint8_t kRightBrace = 0x7D;
constexpr std::uint8_t kGreater = 0x3E;
constexpr std::uint8_t kMark = 0xFE;

// The soft-break pass over bytes[read, stop), one byte at a time, copying kept bytes down to
// `kept` (never past `read`); returns the new `kept`.
std::size_t KeepSoftBreakRange(std::uint8_t* bytes, std::size_t kept, std::size_t read,
                               std::size_t stop, bool& changed);

// The brace-mark pass over the marks whose FE lies in [from, stop) of a text of `length`
// bytes; returns where it stopped (one past `stop` when it skipped the byte it rewrote there).
std::size_t RewriteBraceMarkRange(std::uint8_t* bytes, std::size_t length, std::size_t from,
                                  std::size_t stop, bool& changed);

void RemoveSoftBreaksPortable(TextBuffer& text);
void RewriteBraceMarksPortable(TextBuffer& text);

#if defined(__x86_64__)
bool WideFormAvailable();
void RemoveSoftBreaksWide(TextBuffer& text);
void RewriteBraceMarksWide(TextBuffer& text);
#endif

}  // namespace dorva::repair_paths
