// Code page 866, the character set of every text the converter handles, and its mapping to
// Unicode for terminals, JSON output and Linux file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorva {

// The Unicode code point of a code page 866 byte. Bytes below 80h map to themselves.
char32_t Cp866ToUnicode(std::uint8_t byte);

// The byte for a code point, or -1 when code page 866 has none.
int UnicodeToCp866(char32_t code_point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// A code page 866 text as UTF-8.
std::string Cp866ToUtf8(std::string_view text);

// A UTF-8 text as code page 866; false when it holds a character code page 866 lacks or is
// not valid UTF-8.
bool Utf8ToCp866(std::string_view utf8, std::string& out);

// A UTF-8 text as code page 866 to be shown: each character code page 866 lacks, and each
// byte that is no UTF-8, as '?'.
std::string Utf8ToCp866Shown(std::string_view utf8);

}  // namespace dorva
