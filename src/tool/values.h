// A field's stored bytes as a typed value, the one reading of a record that every output of
// dorva-tool shares: texts in UTF-8 with their right-hand padding cut, numbers as number
// literals, dates as YYYY-MM-DD, logicals as true/false, and a blank of any kind as null.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/xbase/code_page.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/field_value.h"

namespace dorva::tool {

enum class ValueKind { kNull, kText, kNumber, kDate, kDateTime, kBoolean, kBase64 };

struct TypedValue {
  ValueKind kind = ValueKind::kNull;
  // kText: UTF-8, or code page 866 when `cp866` says so; kNumber: a literal JSON and SQL both
  // read ("-12.5", "0.25"); kDate: YYYY-MM-DD; kDateTime: YYYY-MM-DDTHH:MM:SS, with .mmm when
  // it has milliseconds; kBoolean: "true" or "false"; kBase64: the bytes in base64.
  std::string text;
  // A long text (a memo) is kept in code page 866 until it is written, so that JSON output
  // converts and escapes it in one pass.
  bool cp866 = false;
};

// The value's text in UTF-8: `text` itself, or its conversion into `scratch`.
const std::string& Utf8Text(const TypedValue& value, std::string& scratch);

// A JSON string of a UTF-8 text, and of a code page 866 text.
void AppendJsonString(std::string& out, std::string_view utf8);

// The same written at `out`, which must have JsonStringRoom(n) bytes of room for a text of
// n bytes; the end of what was written.
constexpr std::size_t JsonStringRoom(std::size_t n) { return 2 + 6 * n + 8; }  // \u00XX, at worst
char* WriteJsonString(char* out, std::string_view utf8);
char* WriteCp866AsJsonString(char* out, std::string_view cp866);

// Text as PostgreSQL's COPY reads it (a backslash, tab, line feed and carriage return
// escaped, NUL written as U+2400, counted in `nuls`), from code page 866 or from UTF-8,
// written at `out`, which must have CopyTextRoom(n) bytes of room; the end of what was
// written.
constexpr std::size_t CopyTextRoom(std::size_t n) { return 3 * n + 8; }
char* WriteCp866AsCopyText(char* out, std::string_view cp866, int& nuls);
char* WriteUtf8AsCopyText(char* out, std::string_view utf8, int& nuls);

// Code page 866 text in UTF-8, written at `out`, which must have Cp866Utf8Room(n) bytes of
// room; the end of what was written.
constexpr std::size_t Cp866Utf8Room(std::size_t n) { return 3 * n + 8; }
char* WriteCp866AsUtf8(char* out, std::string_view cp866);

// Whether a CSV field holding this text (ASCII, UTF-8 or code page 866) must be quoted: it
// holds a comma, a quote, a carriage return or a line feed.
bool NeedsCsvQuotes(std::string_view text);

// The kind a field that is not a memo gives its values, null apart; kText for a type read
// as text.
ValueKind FieldKind(const xbase::Field& field);

// The value of a C, N, F, D or L field from its stored bytes, texts decoded from the code
// page `decoder` names. A value that cannot be read as its type (a
// number full of asterisks, a date that is not digits) is null, and `problem` says why;
// otherwise `problem` is left as it is.
TypedValue FieldValue(const xbase::Field& field, std::string_view stored, std::string& problem,
                      const xbase::TextDecoder& decoder);

// The value of field `index` of a record, of any type but a memo, null where _NullFlags
// says so; `problem` as for FieldValue.
TypedValue RecordFieldValue(const xbase::DbfFile& table, const xbase::RecordLayout& layout,
                            std::size_t index, std::span<const std::uint8_t> record,
                            const xbase::TextDecoder& decoder, std::string& problem);

// The same into `value`, whose text keeps its room for the next value.
void SetRecordFieldValue(const xbase::DbfFile& table, const xbase::RecordLayout& layout,
                         std::size_t index, std::span<const std::uint8_t> record,
                         const xbase::TextDecoder& decoder, std::string& problem,
                         TypedValue& value);

// A text in the code page `decoder` names appended as UTF-8.
void AppendAsUtf8(std::string& out, std::string_view text, const xbase::TextDecoder& decoder);

// Code page 866 text appended as UTF-8.
void AppendCp866AsUtf8(std::string& out, std::string_view cp866);

// Bytes appended in base64 (RFC 4648, with padding).
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace dorva::tool
