#include "platform/xbase/field_value.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dorva::xbase {

namespace {

std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

std::string_view TrimBlanks(std::string_view s, bool leading) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (leading && !s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  return s;
}

FieldValue Of(FieldValue::Kind kind, std::string text) {
  FieldValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

std::string NumberText(double number) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, number);
  return error == std::errc{} ? std::string(text, end) : "0";
}

// A number as N and F fields store it: blanks around it, nothing when all blank.
FieldValue NumericValue(std::string_view stored) {
  const std::string_view digits = TrimBlanks(stored, true);
  if (digits.empty()) return {};
  const std::string text(digits);
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return Of(FieldValue::Kind::kAsStored, text);
  const bool whole = text.find_first_of(".eE") == std::string::npos;
  if (whole && text.size() < 16) {
    std::int64_t integer = 0;
    std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), integer);
    return Of(FieldValue::Kind::kNumber, std::to_string(integer));
  }
  return Of(FieldValue::Kind::kNumber, NumberText(number));
}

FieldValue DateValue(std::string_view stored) {
  if (TrimBlanks(stored, true).empty() || stored == "00000000") return {};
  for (char c : stored) {
    if (c < '0' || c > '9') return Of(FieldValue::Kind::kAsStored, std::string(stored));
  }
  const int month = std::atoi(std::string(stored.substr(4, 2)).c_str());
  const int day = std::atoi(std::string(stored.substr(6, 2)).c_str());
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    return Of(FieldValue::Kind::kAsStored, std::string(stored));
  }
  return Of(FieldValue::Kind::kDate, std::string(stored.substr(0, 4)) + "-" +
                                         std::string(stored.substr(4, 2)) + "-" +
                                         std::string(stored.substr(6, 2)));
}

FieldValue LogicalValue(char stored) {
  FieldValue value;
  if (std::strchr("TtYy", stored) && stored != 0) {
    value.kind = FieldValue::Kind::kLogical;
    value.logical = true;
  } else if (std::strchr("FfNn", stored) && stored != 0) {
    value.kind = FieldValue::Kind::kLogical;
  }
  return value;
}

// A Visual FoxPro date and time: the Julian day, then the milliseconds since midnight.
FieldValue DateTimeValue(const std::uint8_t* p) {
  const auto day = static_cast<std::int64_t>(Le(p, 4));
  const auto millis = static_cast<std::int64_t>(Le(p + 4, 4));
  if (day == 0 && millis == 0) return {};
  if (millis >= 86'400'000 || day < 1721426) {  // before the year 1
    std::string hex;
    char b[3];
    for (int i = 0; i < 8; ++i) hex += (std::snprintf(b, sizeof b, "%02x", p[i]), b);
    return Of(FieldValue::Kind::kAsStored, hex);
  }
  char time[24];
  std::snprintf(time, sizeof time, "T%02d:%02d:%02d", static_cast<int>(millis / 3'600'000),
                static_cast<int>(millis / 60'000 % 60), static_cast<int>(millis / 1000 % 60));
  std::string text = JulianDayText(day) + time;
  if (millis % 1000 != 0) {
    std::snprintf(time, sizeof time, ".%03d", static_cast<int>(millis % 1000));
    text += time;
  }
  return Of(FieldValue::Kind::kDateTime, text);
}

FieldValue CurrencyValue(const std::uint8_t* p) {
  const auto units = static_cast<std::int64_t>(Le(p, 8));
  const std::uint64_t magnitude =
      units < 0 ? ~static_cast<std::uint64_t>(units) + 1 : static_cast<std::uint64_t>(units);
  std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  if (const std::uint64_t fraction = magnitude % 10000) {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%04u", static_cast<unsigned>(fraction));
    text += digits;
    while (text.back() == '0') text.pop_back();
  }
  return Of(FieldValue::Kind::kNumber, text);
}

FieldValue MemoReference(std::string_view stored, bool binary) {
  FieldValue value;
  value.kind = FieldValue::Kind::kMemo;
  if (binary) {
    value.block = static_cast<std::uint32_t>(
        Le(reinterpret_cast<const std::uint8_t*>(stored.data()), static_cast<int>(stored.size())));
    return value;
  }
  for (char c : stored) {
    if (c >= '0' && c <= '9') value.block = value.block * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::string JulianDayText(std::int64_t day) {
  // The Julian day's civil date in the proleptic Gregorian calendar.
  std::int64_t a = day + 32044;
  const std::int64_t b = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * b / 4;
  const std::int64_t d = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * d / 4;
  const std::int64_t m = (5 * e + 2) / 153;
  char text[80];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld",
                static_cast<long long>(100 * b + d - 4800 + m / 10),
                static_cast<long long>(m + 3 - 12 * (m / 10)),
                static_cast<long long>(e - (153 * m + 2) / 5 + 1));
  return text;
}

RecordLayout::RecordLayout(const DbfFile& table) : table_(table) {
  const std::vector<Field>& fields = table.fields();
  null_bit_.assign(fields.size(), -1);
  length_bit_.assign(fields.size(), -1);
  int next = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    if (f.type == '0') {
      flags_field_ = static_cast<int>(i);
      continue;
    }
    if (f.type == 'V' || f.type == 'Q') length_bit_[i] = next++;
    if (f.flags & kFieldNullable) null_bit_[i] = next++;
  }
}

bool RecordLayout::Shown(std::size_t index) const { return table_.fields()[index].type != '0'; }

bool RecordLayout::Bit(std::span<const std::uint8_t> record, int bit) const {
  if (bit < 0 || flags_field_ < 0) return false;
  const Field& flags = table_.fields()[static_cast<std::size_t>(flags_field_)];
  if (bit / 8 >= flags.length) return false;
  return (record[static_cast<std::size_t>(flags.offset + bit / 8)] >> (bit % 8)) & 1;
}

FieldValue RecordLayout::Value(std::size_t index, std::span<const std::uint8_t> record) const {
  const Field& f = table_.fields()[index];
  const std::uint8_t* p = record.data() + f.offset;
  const std::string_view stored(reinterpret_cast<const char*>(p),
                                static_cast<std::size_t>(f.length));
  if (Bit(record, null_bit_[index])) return {};
  const bool vfp = table_.visual_foxpro();
  switch (f.type) {
    case 'N':
    case 'F':
      return NumericValue(stored);
    case 'D':
      return DateValue(stored);
    case 'L':
      return LogicalValue(stored[0]);
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      return MemoReference(stored, f.length == 4);
    case 'B':
      if (!vfp) return MemoReference(stored, false);
      return Of(FieldValue::Kind::kNumber, NumberText(std::bit_cast<double>(Le(p, 8))));
    case 'I':
    case '+':
      return Of(FieldValue::Kind::kNumber,
                std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(Le(p, 4)))));
    case '^':
      return Of(FieldValue::Kind::kNumber, std::to_string(Le(p, 8)));
    case 'O':
      return Of(FieldValue::Kind::kNumber, NumberText(std::bit_cast<double>(Le(p, 8))));
    case 'Y':
      return CurrencyValue(p);
    case 'T':
    case '@':
    case '=':
      return DateTimeValue(p);
    case 'V':
    case 'Q': {
      std::string_view text = stored;
      if (Bit(record, length_bit_[index]))
        text = stored.substr(0, std::min<std::size_t>(p[f.length - 1], stored.size() - 1));
      if (f.type == 'Q') return Of(FieldValue::Kind::kBinary, std::string(text));
      return Of(FieldValue::Kind::kText, std::string(text));
    }
    default:
      return Of(FieldValue::Kind::kText, std::string(TrimBlanks(stored, false)));
  }
}

}  // namespace dorva::xbase
