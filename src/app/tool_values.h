// A field's stored bytes as a typed value, the one reading of a record that every output of
// dorva-tool shares: texts in UTF-8 with their right-hand padding cut, numbers as number
// literals, dates as YYYY-MM-DD, logicals as true/false, and a blank of any kind as null.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/xbase/dbf_file.h"

namespace dorva::tool {

enum class ValueKind { kNull, kText, kNumber, kDate, kBoolean, kBase64 };

struct TypedValue {
  ValueKind kind = ValueKind::kNull;
  // kText: UTF-8; kNumber: a literal JSON and SQL both read ("-12.5", "0.25"); kDate:
  // YYYY-MM-DD; kBoolean: "true" or "false"; kBase64: the bytes in base64.
  std::string text;
};

// The kind a field's values take, null apart; kText for a type read as text.
ValueKind FieldKind(const xbase::Field& field);

// The value of a non-memo field from its stored bytes. A value that cannot be read as its
// type (a number full of asterisks, a date that is not digits) is null, and `problem` says
// why; otherwise `problem` is left as it is.
TypedValue FieldValue(const xbase::Field& field, std::string_view stored, std::string& problem);

// Code page 866 text appended as UTF-8.
void AppendCp866AsUtf8(std::string& out, std::string_view cp866);

// Bytes appended in base64 (RFC 4648, with padding).
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace dorva::tool
