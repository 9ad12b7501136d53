// The string operations every part of the converter shares. Texts are byte strings in
// code page 866; nothing here allocates beyond the string it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorva {

// Most texts hold at most 255 characters; base names, aliases and the version marker 12.
inline constexpr std::size_t kMaxText = 255;
inline constexpr std::size_t kMaxName = 12;

// The first `max` bytes of `text`: how every bounded string takes a longer value.
std::string Cut(std::string_view text, std::size_t max = kMaxText);

// Bytes below 20h but the tab, and 7Fh, as their code in angle brackets ("BA<00>SE"), which
// no DOS name can hold; every other byte as it is. How a text reaches a line of output:
// nothing it holds is hidden, and no control byte reaches the terminal raw.
std::string EscapeControlBytes(std::string_view text);

// Removes spaces (code 32) at both ends; tabs and other blanks stay.
std::string Trim(std::string_view text);
// The same, as a view into `text`.
std::string_view TrimView(std::string_view text);

// a-z to capitals, and the small Cyrillic letters of code page 866 (A0-AF, E0-EF, F1)
// to theirs. Every other byte is unchanged.
std::uint8_t UpperCaseByte(std::uint8_t byte);
std::string UpperCase(std::string_view text);

// The table engine's own code-page table: as UpperCase, and also F3, F5, F7 to F2, F4, F6.
// It is used for file, field and tag names and for the keys of UPPER expressions.
std::uint8_t EngineUpperCaseByte(std::uint8_t byte);
std::string EngineUpperCase(std::string_view text);
// The same from `length` bytes at `text` into `out`, which has room for them (and may be
// `text` itself).
void EngineUpperCaseInto(const std::uint8_t* text, std::size_t length, std::uint8_t* out);

// A whole number in 32 bits: optional leading spaces, an optional sign, then decimal digits
// or "$" and hexadecimal digits. The number must reach the end of the text; empty text, any
// other character or overflow gives 0. Hexadecimal takes up to 32 bits as a bit pattern.
std::int32_t ToNumber(std::string_view text);

// Same, but says whether the text was a number at all (for callers that report).
bool ParseNumber(std::string_view text, std::int64_t& value);

}  // namespace dorva
