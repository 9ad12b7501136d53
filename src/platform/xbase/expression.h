// The xBase expressions that index tags of real tables use, parsed against a table's fields
// and evaluated on its records: fields (also as ALIAS->FIELD), text, number, date and logical
// constants, + and - between texts, numbers and dates, comparisons, .AND., .OR., .NOT., and
// the functions UPPER, LOWER, TRIM, RTRIM, LTRIM, ALLTRIM, LEFT, RIGHT, SUBSTR, LEN, EMPTY,
// STR, VAL, TRANSFORM, PADR, PADL, PADC, DTOS, DTOC, CTOD, YEAR, MONTH, DAY, IIF, DELETED and
// RECNO. A number carries the width and decimals xBase gives it: a field's own, 5 for YEAR(),
// 3 for MONTH() and DAY(), 10 whole digits for the result of arithmetic, and STR() without a
// length writes it that wide.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/xbase/dbf_file.h"
#include "platform/xbase/field_value.h"

namespace dorva::xbase {

enum class ValueType { kCharacter, kNumeric, kDate, kLogical };

struct Value {
  ValueType type = ValueType::kCharacter;
  std::string text;      // kCharacter: the bytes, in the table's code page
  double number = 0;     // kNumeric; kDate: the Julian day, 0 for an empty date
  bool logical = false;  // kLogical
  int width = 10;        // kNumeric: the characters STR() gives it, decimals and point included
  int decimals = 0;      // kNumeric

  static Value Text(std::string text) { return {ValueType::kCharacter, std::move(text)}; }
  static Value Number(double number, int width, int decimals) {
    return {ValueType::kNumeric, "", number, false, width, decimals};
  }
  static Value Date(double julian) { return {ValueType::kDate, "", julian}; }
  static Value Logical(bool logical) { return {ValueType::kLogical, "", 0, logical}; }
};

// How wide a number is written when no width is asked for (STR() with one argument): as wide
// as the value is (Clipper's and Harbour's keys), or ten characters and no decimals (FoxPro's
// and dBASE's). The key length a tag stores tells which engine built it.
enum class NumberWidth { kOfTheValue, kTen };

struct ExpressionNode;

class Expression {
 public:
  // `alias` is the table's own name, which fields may be qualified with. A text that is not
  // an expression this engine evaluates fails with kCannotKeepIndex, its text saying why.
  static Result<std::unique_ptr<Expression>> Parse(std::string_view text, const DbfFile& table,
                                                   std::string_view alias,
                                                   NumberWidth widths = NumberWidth::kOfTheValue);
  ~Expression();

  ValueType type() const;
  // True when the expression is a bare integer (I) field.
  bool integer_field() const;
  // Whether the expression reads a field of that type.
  bool UsesFieldOfType(char type) const;
  // Whether a field the expression reads may be null, and whether one is in this record.
  bool UsesNullableField() const;
  bool AnyFieldNull(std::span<const std::uint8_t> record) const;
  // The value for one record (deletion mark first, as the table stores it).
  Value Evaluate(std::span<const std::uint8_t> record, std::uint32_t record_number) const;

 private:
  explicit Expression(std::unique_ptr<ExpressionNode> root);
  std::unique_ptr<ExpressionNode> root_;
  const DbfFile* table_ = nullptr;
  std::unique_ptr<RecordLayout> layout_;
};

// The Julian day of a calendar date; 0 when the date is not one.
std::int64_t JulianDay(int year, int month, int day);

}  // namespace dorva::xbase
