#include "tool/values.h"

#include <array>
#include <cstring>

#include "platform/base/cp866.h"

namespace dorva::tool {

namespace {

// The UTF-8 form of every code page 866 byte, built once.
constexpr std::string_view kNulSymbol = "\xE2\x90\x80";  // U+2400, SYMBOL FOR NULL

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

// A byte's output form (at most seven bytes) as a table entry: its length in the top byte,
// its bytes from the lowest up.
std::uint64_t PackedEntry(const std::string& form) {
  std::uint64_t entry = static_cast<std::uint64_t>(form.size()) << 56;
  for (std::size_t i = 0; i < form.size(); ++i) {
    entry |= static_cast<std::uint64_t>(static_cast<unsigned char>(form[i])) << (8 * i);
  }
  return entry;
}

// Every code page 866 byte as it stands inside a JSON string: escaped, or in UTF-8. Each
// entry holds the bytes in its low bytes and their count in its top byte; it is stored whole
// (8 bytes) and the output advanced by the count.
struct JsonTable {
  std::array<std::uint64_t, 256> entries{};
  JsonTable() {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      std::string form;
      switch (b) {
        case '"':
          form = "\\\"";
          break;
        case '\\':
          form = "\\\\";
          break;
        case '\n':
          form = "\\n";
          break;
        case '\r':
          form = "\\r";
          break;
        case '\t':
          form = "\\t";
          break;
        default:
          if (b < 0x20) {
            form = std::string("\\u00") + kHex[b >> 4] + kHex[b & 15];
          } else {
            AppendUtf8(form, Cp866ToUnicode(static_cast<std::uint8_t>(b)));
          }
      }
      entries[b] = PackedEntry(form);
    }
  }
};

const JsonTable& Json() {
  static const JsonTable table;
  return table;
}

// Every code page 866 byte as PostgreSQL's COPY text takes it: a backslash, tab, line feed
// and carriage return escaped, NUL (which no text may hold) as U+2400, the rest in UTF-8;
// entries as in JsonTable.
struct CopyTable {
  std::array<std::uint64_t, 256> entries{};
  CopyTable() {
    for (int b = 0; b < 256; ++b) {
      std::string form;
      switch (b) {
        case '\\':
          form = "\\\\";
          break;
        case '\t':
          form = "\\t";
          break;
        case '\n':
          form = "\\n";
          break;
        case '\r':
          form = "\\r";
          break;
        case '\0':
          form = kNulSymbol;
          break;
        default:
          AppendUtf8(form, Cp866ToUnicode(static_cast<std::uint8_t>(b)));
      }
      entries[b] = PackedEntry(form);
    }
  }
};

const CopyTable& Copy() {
  static const CopyTable table;
  return table;
}

// Stores an entry's bytes at `p` (little-endian, as the table holds them); past them.
inline char* PutEntry(char* p, std::uint64_t entry) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(entry >> (8 * i));
  return p + (entry >> 56);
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

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// "  -012.50" as "-12.50" into `out`; false for anything but an optional sign, digits and
// one point.
bool NumberLiteral(std::string_view text, std::string& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (!AllDigits(whole) || !AllDigits(fraction)) return false;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  const bool zero = whole.find_first_not_of('0') == std::string_view::npos &&
                    fraction.find_first_not_of('0') == std::string_view::npos;
  out.clear();
  if (negative && !zero) out += '-';  // no negative zero
  if (whole.empty()) {
    out += '0';
  } else {
    out.append(whole);
  }
  if (!fraction.empty()) out.append(1, '.').append(fraction);
  return true;
}

// Each sets `value` (its text keeping its room) to the field's value, or to null.
void SetNull(TypedValue& value) {
  value.kind = ValueKind::kNull;
  value.text.clear();
  value.cp866 = false;
}

void NumberValue(std::string_view stored, std::string& problem, TypedValue& value) {
  SetNull(value);
  const std::string_view text = Trim(stored);
  if (text.empty()) return;
  if (NumberLiteral(text, value.text)) {
    value.kind = ValueKind::kNumber;
    return;
  }
  value.text.clear();
  problem = "'" + std::string(text) + "' is not a number";
}

void DateValue(std::string_view stored, std::string& problem, TypedValue& value) {
  SetNull(value);
  if (Trim(stored).empty() || stored == "00000000") return;
  bool digits = stored.size() == 8;
  for (char c : stored) digits = digits && IsDigit(c);
  const auto two = [&](std::size_t at) { return (stored[at] - '0') * 10 + (stored[at + 1] - '0'); };
  if (digits && (two(4) < 1 || two(4) > 12 || two(6) < 1 || two(6) > 31)) digits = false;
  if (!digits) {
    problem = "'" + std::string(stored) + "' is not a date";
    return;
  }
  value.kind = ValueKind::kDate;
  value.text.assign(stored.substr(0, 4)).append(1, '-').append(stored.substr(4, 2));
  value.text.append(1, '-').append(stored.substr(6, 2));
}

void LogicalValue(std::string_view stored, std::string& problem, TypedValue& value) {
  SetNull(value);
  const char c = stored.empty() ? ' ' : stored.front();
  switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      value.kind = ValueKind::kBoolean;
      value.text = "true";
      return;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      value.kind = ValueKind::kBoolean;
      value.text = "false";
      return;
    case ' ':
    case '?':
    case '\0':
      return;
    default:
      problem = "'" + std::string(1, c) + "' is not a logical value";
  }
}

// FieldValue into `value`.
void SetFieldValue(const xbase::Field& field, std::string_view stored, std::string& problem,
                   const xbase::TextDecoder& decoder, TypedValue& value) {
  switch (field.type) {
    case 'N':
    case 'F':
      return NumberValue(stored, problem, value);
    case 'D':
      return DateValue(stored, problem, value);
    case 'L':
      return LogicalValue(stored, problem, value);
    default:
      SetNull(value);
      value.kind = ValueKind::kText;
      AppendAsUtf8(value.text, TrimRight(stored), decoder);
  }
}

}  // namespace

ValueKind FieldKind(const xbase::Field& field) {
  switch (field.type) {
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
    case 'B':  // a double in Visual FoxPro, where it is no memo
    case '+':
    case '^':
    case 'O':
      return ValueKind::kNumber;
    case 'D':
      return ValueKind::kDate;
    case 'T':
    case '@':
    case '=':
      return ValueKind::kDateTime;
    case 'L':
      return ValueKind::kBoolean;
    case 'Q':
      return ValueKind::kBase64;
    default:
      return ValueKind::kText;
  }
}

void AppendAsUtf8(std::string& out, std::string_view text, const xbase::TextDecoder& decoder) {
  if (decoder.is_cp866()) {
    AppendCp866AsUtf8(out, text);
  } else {
    out += decoder.ToUtf8(text);
  }
}

TypedValue FieldValue(const xbase::Field& field, std::string_view stored, std::string& problem,
                      const xbase::TextDecoder& decoder) {
  TypedValue value;
  SetFieldValue(field, stored, problem, decoder, value);
  return value;
}

void SetRecordFieldValue(const xbase::DbfFile& table, const xbase::RecordLayout& layout,
                         std::size_t index, std::span<const std::uint8_t> record,
                         const xbase::TextDecoder& decoder, std::string& problem,
                         TypedValue& value) {
  const xbase::Field& f = table.fields()[index];
  if (layout.IsNull(index, record) ||
      std::string_view("CNFDL").find(f.type) == std::string_view::npos) {
    value = RecordFieldValue(table, layout, index, record, decoder, problem);
    return;
  }
  const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                static_cast<std::size_t>(f.length));
  SetFieldValue(f, stored, problem, decoder, value);
}

TypedValue RecordFieldValue(const xbase::DbfFile& table, const xbase::RecordLayout& layout,
                            std::size_t index, std::span<const std::uint8_t> record,
                            const xbase::TextDecoder& decoder, std::string& problem) {
  if (layout.IsNull(index, record)) return {};
  const xbase::Field& f = table.fields()[index];
  if (std::string_view("CNFDL").find(f.type) != std::string_view::npos) {
    const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                  static_cast<std::size_t>(f.length));
    return FieldValue(f, stored, problem, decoder);
  }
  const xbase::FieldValue value = layout.Value(index, record);
  TypedValue typed;
  switch (value.kind) {
    case xbase::FieldValue::Kind::kText:
      typed.kind = ValueKind::kText;
      AppendAsUtf8(typed.text, value.text, decoder);
      break;
    case xbase::FieldValue::Kind::kBinary:
      typed.kind = ValueKind::kBase64;
      AppendBase64(typed.text,
                   {reinterpret_cast<const std::uint8_t*>(value.text.data()), value.text.size()});
      break;
    case xbase::FieldValue::Kind::kNumber:
      typed = {ValueKind::kNumber, value.text};
      break;
    case xbase::FieldValue::Kind::kDate:
      typed = {ValueKind::kDate, value.text};
      break;
    case xbase::FieldValue::Kind::kDateTime:
      typed = {ValueKind::kDateTime, value.text};
      break;
    case xbase::FieldValue::Kind::kLogical:
      typed = {ValueKind::kBoolean, value.logical ? "true" : "false"};
      break;
    case xbase::FieldValue::Kind::kAsStored:
      problem = "'" + value.text + "' is not a value of type " + std::string(1, f.type);
      break;
    case xbase::FieldValue::Kind::kNull:
    case xbase::FieldValue::Kind::kMemo:
      break;
  }
  return typed;
}

void AppendCp866AsUtf8(std::string& out, std::string_view cp866) {
  const std::size_t start = out.size();
  out.resize(start + Cp866Utf8Room(cp866.size()));
  out.resize(static_cast<std::size_t>(WriteCp866AsUtf8(out.data() + start, cp866) - out.data()));
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool HasByte(std::uint64_t x, std::uint8_t b) {
  const std::uint64_t y = x ^ (kOnes * b);
  return ((y - kOnes) & ~y & kHighBits) != 0;
}

// Whether none of eight bytes needs more than copying into a JSON string: none at 80h or
// above, below 20h, a quote or a backslash.
bool AllPlain(std::uint64_t w) {
  const bool below_space = ((w - kOnes * 0x20) & ~w & kHighBits) != 0;
  return (w & kHighBits) == 0 && !below_space && !HasByte(w, '"') && !HasByte(w, '\\');
}

// Whether none of eight bytes (taken as ASCII or code page 866 when `high_plain` is false)
// needs more than copying into COPY text.
bool AllPlainForCopy(std::uint64_t w, bool high_plain) {
  return (high_plain || (w & kHighBits) == 0) && !HasByte(w, '\\') && !HasByte(w, '\t') &&
         !HasByte(w, '\n') && !HasByte(w, '\r') && !HasByte(w, 0);
}

// The same for a CSV field: none of a comma, quote, carriage return or line feed.
bool AllPlainForCsv(std::uint64_t w) {
  return !HasByte(w, ',') && !HasByte(w, '"') && !HasByte(w, '\r') && !HasByte(w, '\n');
}

// COPY text of ASCII and code page 866 (each byte through the escapes' table) or of UTF-8
// (bytes from 80h up as they are), eight plain bytes copied at a time; `nuls` counts the NUL
// bytes met, which COPY text cannot hold.
template <bool kUtf8>
char* WriteAsCopyText(char* p, std::string_view text, int& nuls) {
  const std::array<std::uint64_t, 256>& table = Copy().entries;
  const char* in = text.data();
  const char* const end = in + text.size();
  const auto put = [&](unsigned char c) {
    if (kUtf8 && c >= 0x80) {
      *p++ = static_cast<char>(c);
      return;
    }
    nuls += c == 0;
    p = PutEntry(p, table[c]);
  };
  for (; end - in >= 8; in += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if (AllPlainForCopy(word, kUtf8)) {
      std::memcpy(p, in, 8);
      p += 8;
      continue;
    }
    for (int k = 0; k < 8; ++k) put(static_cast<unsigned char>(in[k]));
  }
  for (; in < end; ++in) put(static_cast<unsigned char>(*in));
  return p;
}

}  // namespace

char* WriteCp866AsCopyText(char* p, std::string_view cp866, int& nuls) {
  return WriteAsCopyText<false>(p, cp866, nuls);
}

char* WriteUtf8AsCopyText(char* p, std::string_view utf8, int& nuls) {
  return WriteAsCopyText<true>(p, utf8, nuls);
}

bool NeedsCsvQuotes(std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  for (; end - in >= 8; in += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if (!AllPlainForCsv(word)) return true;
  }
  for (; in < end; ++in) {
    if (*in == ',' || *in == '"' || *in == '\r' || *in == '\n') return true;
  }
  return false;
}

char* WriteCp866AsUtf8(char* p, std::string_view cp866) {
  const Utf8Table& table = Utf8();
  const char* in = cp866.data();
  const char* const end = in + cp866.size();
  for (; end - in >= 8; in += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if ((word & kHighBits) == 0) {
      std::memcpy(p, in, 8);
      p += 8;
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      const auto c = static_cast<unsigned char>(in[k]);
      std::memcpy(p, table.bytes[c].data(), 3);
      p += table.length[c];
    }
  }
  for (; in < end; ++in) {
    const auto c = static_cast<unsigned char>(*in);
    std::memcpy(p, table.bytes[c].data(), 3);
    p += table.length[c];
  }
  return p;
}

char* WriteCp866AsJsonString(char* p, std::string_view cp866) {
  const std::array<std::uint64_t, 256>& table = Json().entries;
  *p++ = '"';
  const char* in = cp866.data();
  const char* const end = in + cp866.size();
  for (; end - in >= 8; in += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if (AllPlain(word)) {
      std::memcpy(p, in, 8);
      p += 8;
      continue;
    }
    for (int k = 0; k < 8; ++k) p = PutEntry(p, table[static_cast<unsigned char>(in[k])]);
  }
  for (; in < end; ++in) p = PutEntry(p, table[static_cast<unsigned char>(*in)]);
  *p++ = '"';
  return p;
}

char* WriteJsonString(char* p, std::string_view utf8) {
  const std::array<std::uint64_t, 256>& table = Json().entries;
  *p++ = '"';
  for (unsigned char c : utf8) {
    if (c >= 0x20 && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
    } else {
      p = PutEntry(p, table[c]);
    }
  }
  *p++ = '"';
  return p;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  const std::size_t start = out.size();
  out.resize(start + JsonStringRoom(utf8.size()));
  out.resize(static_cast<std::size_t>(WriteJsonString(out.data() + start, utf8) - out.data()));
}

const std::string& Utf8Text(const TypedValue& value, std::string& scratch) {
  if (!value.cp866) return value.text;
  scratch.clear();
  AppendCp866AsUtf8(scratch, value.text);
  return scratch;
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
