#include "platform/base/string_ops.h"

#include <array>
#include <cstring>
#include <limits>

namespace dorva {

std::string Cut(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, max));
}

std::string EscapeControlBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || byte == '\t') {
      shown += c;
      continue;
    }
    shown += '<';
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    shown += '>';
  }
  return shown;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string_view TrimView(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::uint8_t UpperCaseByte(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 0x20);
  if (byte >= 0xA0 && byte <= 0xAF) return static_cast<std::uint8_t>(byte - 0x20);
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<std::uint8_t>(byte - 0x50);
  if (byte == 0xF1) return 0xF0;
  return byte;
}

std::uint8_t EngineUpperCaseByte(std::uint8_t byte) {
  if (byte == 0xF3 || byte == 0xF5 || byte == 0xF7) return static_cast<std::uint8_t>(byte - 1);
  return UpperCaseByte(byte);
}

namespace {
template <typename Map>
std::string MapBytes(std::string_view text, Map map) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(map(static_cast<std::uint8_t>(c)));
  return out;
}

const std::array<std::uint8_t, 256>& EngineUpperCaseTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> made{};
    for (int b = 0; b < 256; ++b) made[b] = EngineUpperCaseByte(static_cast<std::uint8_t>(b));
    return made;
  }();
  return table;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string UpperCase(std::string_view text) { return MapBytes(text, UpperCaseByte); }
std::string EngineUpperCase(std::string_view text) {
  std::string out(text.size(), '\0');
  EngineUpperCaseInto(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                      reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

// Eight plain ASCII bytes at a time have their small letters lowered by 0x20 in one step;
// a word with any byte from 0x80 up goes through the code page's table.
void EngineUpperCaseInto(const std::uint8_t* text, std::size_t length, std::uint8_t* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const auto& upper = EngineUpperCaseTable();
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if ((word & kHigh) != 0) {
      for (std::size_t j = i; j < i + 8; ++j) out[j] = upper[text[j]];
      continue;
    }
    // For each byte b < 0x80: its high bit in `above_a` is set when b >= 'a', and in
    // `above_z` when b > 'z'.
    const std::uint64_t above_a = word + (0x80 - 'a') * kOnes;
    const std::uint64_t above_z = word + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t small = (above_a & ~above_z) & kHigh;
    word -= small >> 2;  // 0x80 >> 2 == 0x20
    std::memcpy(out + i, &word, 8);
  }
  for (; i < length; ++i) out[i] = upper[text[i]];
}

bool ParseNumber(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;

  std::int64_t magnitude = 0;
  if (text[i] == '$') {
    if (++i == text.size() || text.size() - i > 8) return false;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + digit;
    }
    // Eight hex digits are a 32-bit pattern: $FFFFFFFF is -1.
    magnitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  } else {
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      magnitude = magnitude * 10 + (text[i] - '0');
      if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
  }
  value = negative ? -magnitude : magnitude;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

std::int32_t ToNumber(std::string_view text) {
  std::int64_t value = 0;
  return ParseNumber(text, value) ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace dorva
