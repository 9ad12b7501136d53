#include "app/tool_values.h"

#include <array>

#include "platform/base/cp866.h"

namespace dorva::tool {

namespace {

// The UTF-8 form of every code page 866 byte, built once.
struct Utf8Table {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      AppendUtf8(utf8, Cp866ToUnicode(static_cast<std::uint8_t>(b)));
      length[b] = static_cast<std::uint8_t>(utf8.size());
      for (std::size_t i = 0; i < utf8.size(); ++i) bytes[b][i] = utf8[i];
    }
  }
};

const Utf8Table& Utf8() {
  static const Utf8Table table;
  return table;
}

bool IsBlank(char c) { return c == ' ' || c == '\0'; }

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "  -012.50" as "-12.50"; false for anything but an optional sign, digits and one point.
bool NumberLiteral(std::string_view text, std::string& out) {
  std::string sign;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') sign = "-";
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  for (char c : whole)
    if (!IsDigit(c)) return false;
  for (char c : fraction)
    if (!IsDigit(c)) return false;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  const bool zero = whole.find_first_not_of('0') == std::string_view::npos &&
                    fraction.find_first_not_of('0') == std::string_view::npos;
  out = zero ? "" : sign;  // no negative zero
  out += whole.empty() ? "0" : whole;
  if (!fraction.empty()) out += "." + std::string(fraction);
  return true;
}

TypedValue NumberValue(std::string_view stored, std::string& problem) {
  const std::string_view text = Trim(stored);
  if (text.empty()) return {};
  TypedValue value{ValueKind::kNumber, {}};
  if (NumberLiteral(text, value.text)) return value;
  problem = "'" + std::string(text) + "' is not a number";
  return {};
}

TypedValue DateValue(std::string_view stored, std::string& problem) {
  if (Trim(stored).empty() || stored == "00000000") return {};
  bool digits = stored.size() == 8;
  for (char c : stored) digits = digits && IsDigit(c);
  if (!digits) {
    problem = "'" + std::string(stored) + "' is not a date";
    return {};
  }
  return {ValueKind::kDate, std::string(stored.substr(0, 4)) + "-" +
                                std::string(stored.substr(4, 2)) + "-" +
                                std::string(stored.substr(6, 2))};
}

TypedValue LogicalValue(std::string_view stored, std::string& problem) {
  const char c = stored.empty() ? ' ' : stored.front();
  switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return {ValueKind::kBoolean, "true"};
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return {ValueKind::kBoolean, "false"};
    case ' ':
    case '?':
    case '\0':
      return {};
    default:
      problem = "'" + std::string(1, c) + "' is not a logical value";
      return {};
  }
}

}  // namespace

ValueKind FieldKind(const xbase::Field& field) {
  switch (field.type) {
    case 'N':
    case 'F':
      return ValueKind::kNumber;
    case 'D':
      return ValueKind::kDate;
    case 'L':
      return ValueKind::kBoolean;
    default:
      return ValueKind::kText;
  }
}

TypedValue FieldValue(const xbase::Field& field, std::string_view stored, std::string& problem) {
  switch (FieldKind(field)) {
    case ValueKind::kNumber:
      return NumberValue(stored, problem);
    case ValueKind::kDate:
      return DateValue(stored, problem);
    case ValueKind::kBoolean:
      return LogicalValue(stored, problem);
    default: {
      TypedValue value{ValueKind::kText, {}};
      AppendCp866AsUtf8(value.text, TrimRight(stored));
      return value;
    }
  }
}

void AppendCp866AsUtf8(std::string& out, std::string_view cp866) {
  const Utf8Table& table = Utf8();
  std::size_t start = 0;  // a run of ASCII bytes goes in whole
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(cp866[i]);
    if (b < 0x80) continue;
    out.append(cp866.data() + start, i - start);
    out.append(table.bytes[b].data(), table.length[b]);
    start = i + 1;
  }
  out.append(cp866.data() + start, cp866.size() - start);
}

void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kDigits[(n >> shift) & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t n = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += left == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace dorva::tool
