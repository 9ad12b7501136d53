#include "platform/xbase/key_expression.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/base/string_ops.h"
#include "platform/xbase/cdx_keys.h"

namespace dorva::xbase {

namespace {

constexpr int kNumericKeyLength = 8;

double NumberInField(std::string_view text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return 0;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  return end == trimmed.c_str() ? 0 : value;
}

std::string_view Strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> MissingKeyField(std::string_view text,
                                           const std::vector<Field>& fields) {
  std::string_view inner = Strip(text);
  if (EngineUpperCase(inner.substr(0, 6)) == "UPPER(" && inner.back() == ')') {
    inner = Strip(inner.substr(6, inner.size() - 7));
  }
  const std::string name = EngineUpperCase(inner);
  const bool plain_name =
      !name.empty() && name.size() <= 10 &&
      name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
  if (!plain_name) return std::nullopt;
  for (const Field& field : fields) {
    if (EngineUpperCase(field.name) == name) return std::nullopt;
  }
  return name;
}

std::optional<KeyExpression> ParseKeyExpression(std::string_view text,
                                                const std::vector<Field>& fields) {
  std::string_view inner = Strip(text);
  KeyExpression expression;
  const std::string head = EngineUpperCase(inner.substr(0, 6));
  if (head == "UPPER(" && inner.back() == ')') {
    expression.upper = true;
    inner = Strip(inner.substr(6, inner.size() - 7));
  }
  for (char c : inner) {
    const bool name_char =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!name_char) return std::nullopt;
  }
  if (inner.empty() || inner.size() > 10) return std::nullopt;
  const std::string name = EngineUpperCase(inner);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EngineUpperCase(fields[i].name) != name) continue;
    const char type = fields[i].type;
    expression.field = static_cast<int>(i);
    if (type == 'C') {
      expression.length = fields[i].length;
      return expression;
    }
    if ((type == 'N' || type == 'F') && !expression.upper) {
      expression.type = KeyType::kNumeric;
      expression.length = kNumericKeyLength;
      return expression;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

constexpr std::size_t kKeyReadBytes = 1 << 20;

const std::array<std::uint8_t, 256>& UpperCaseTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> made{};
    for (int b = 0; b < 256; ++b) made[b] = EngineUpperCaseByte(static_cast<std::uint8_t>(b));
    return made;
  }();
  return table;
}

// Eight plain ASCII bytes at a time have their small letters lowered by 0x20 in one step;
// a word with any byte from 0x80 up goes through the code page's table.
void UpperCaseInto(const std::uint8_t* text, std::size_t length, std::uint8_t* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const auto& upper = UpperCaseTable();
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

}  // namespace

void EvaluateKeyInto(const KeyExpression& expression, const std::vector<Field>& fields,
                     std::span<const std::uint8_t> record, std::uint8_t* key) {
  const Field& field = fields[static_cast<std::size_t>(expression.field)];
  const std::uint8_t* stored = record.data() + field.offset;
  const auto length = static_cast<std::size_t>(field.length);
  if (expression.type == KeyType::kNumeric) {
    const std::string number =
        NumericKey(NumberInField({reinterpret_cast<const char*>(stored), length}));
    std::memcpy(key, number.data(), number.size());
  } else if (expression.upper) {
    UpperCaseInto(stored, length, key);
  } else {
    std::memcpy(key, stored, length);
  }
}

std::string EvaluateKey(const KeyExpression& expression, const std::vector<Field>& fields,
                        std::span<const std::uint8_t> record) {
  std::string key(static_cast<std::size_t>(expression.length), '\0');
  EvaluateKeyInto(expression, fields, record, reinterpret_cast<std::uint8_t*>(key.data()));
  return key;
}

Status ReadTableKeys(DbfFile& table, const KeyExpression& expression, KeyRows& rows) {
  const std::size_t length = table.record_length();
  const auto per_read =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kKeyReadBytes / length));
  std::vector<std::uint8_t> block(std::size_t{per_read} * length);
  const std::uint32_t count = table.record_count();
  for (std::uint32_t first = 1; first <= count; first += std::min(per_read, count - first + 1)) {
    const std::uint32_t n = std::min(per_read, count - first + 1);
    const std::span<std::uint8_t> records(block.data(), std::size_t{n} * length);
    if (Status read = table.ReadRecords(first, records); !read.ok()) return read;
    for (std::uint32_t i = 0; i < n; ++i) {
      EvaluateKeyInto(expression, table.fields(), records.subspan(i * length, length),
                      rows.Add(first + i));
    }
  }
  return Status::Ok();
}

}  // namespace dorva::xbase
