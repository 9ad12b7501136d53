// A field's value as its type gives it, read from a record's bytes: the FoxPro 2.x and
// dBASE types (C, N, F, D, L and memo references), those of Visual FoxPro (I, Y, T, B, V,
// Q, G, P, W), whose nulls and varying lengths the _NullFlags field records, and those
// Harbour and dBASE 7 put in tables of version 03 (+, @, =, ^, O), kept little-endian as
// Harbour keeps them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/xbase/dbf_file.h"

namespace dorva::xbase {

struct FieldValue {
  enum class Kind {
    kNull,
    kText,      // text: the bytes, trailing blanks and NULs removed, in the table's code page
    kBinary,    // text: the bytes of a binary field (Q, or a field flagged binary)
    kNumber,    // text: the number in JSON form ("-12.5", "300")
    kAsStored,  // text: what a field holds that its type cannot read ("****", "NotAYear")
    kDate,      // text: "YYYY-MM-DD"
    kDateTime,  // text: "YYYY-MM-DDTHH:MM:SS", with ".mmm" when it has milliseconds
    kLogical,   // logical
    kMemo,      // block: the first block of the memo, 0 for none
  };
  Kind kind = Kind::kNull;
  std::string text;
  bool logical = false;
  std::uint32_t block = 0;
};

// Where each field finds its null and varying-length bits in _NullFlags.
class RecordLayout {
 public:
  explicit RecordLayout(const DbfFile& table);
  // The value of field `index` of a record (deletion mark first, as the table stores it).
  FieldValue Value(std::size_t index, std::span<const std::uint8_t> record) const;
  // False for the hidden fields (_NullFlags) that hold no data of their own.
  bool Shown(std::size_t index) const;
  // Whether _NullFlags marks field `index` of a record null.
  bool IsNull(std::size_t index, std::span<const std::uint8_t> record) const {
    return Bit(record, null_bit_[index]);
  }

 private:
  bool Bit(std::span<const std::uint8_t> record, int bit) const;

  const DbfFile& table_;
  int flags_field_ = -1;
  std::vector<int> null_bit_;    // per field, -1 for none
  std::vector<int> length_bit_;  // per field, -1 for none
};

// The calendar date of a Julian day number, as "YYYY-MM-DD".
std::string JulianDayText(std::int64_t day);

}  // namespace dorva::xbase
