#include "platform/xbase/key_expression.h"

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
    EngineUpperCaseInto(stored, length, key);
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

}  // namespace dorva::xbase
