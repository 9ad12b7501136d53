// A tag's key and FOR condition as expressions over its table: the key each record gets, in
// the form the compound index stores it, and whether the record belongs in the tag at all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/key_rows.h"
#include "platform/xbase/record_blocks.h"

namespace dorva::xbase {

class TagKey {
 public:
  // Fails with kCannotKeepIndex, its text saying why, when the key or the condition cannot
  // be evaluated, the key's type does not fit the tag's key length, or its keys are ordered
  // in a way this engine cannot reproduce (see CheckOrderable). Numbers written as text
  // without a width (STR() of one argument) take the width of their value, or ten
  // characters when only that gives keys of the tag's length, as a FoxPro-built tag has them.
  static Result<std::unique_ptr<TagKey>> For(const TagInfo& tag, const DbfFile& table,
                                             std::string_view alias);
  // Success, or kCannotKeepIndex saying why the tag's keys are in an order this engine cannot
  // build or check: a currency (Y) key, whose stored form is not known here, a character key
  // of a tag whose header names a collation sequence other than machine order, and a
  // character key twice as long as its expression, which Visual FoxPro writes for such a
  // collation (two bytes a character) and for double-byte code pages. Dates and numbers order
  // alike in every collation. A key that cannot be evaluated at all is for For to refuse.
  static Status CheckOrderable(const TagInfo& tag, const DbfFile& table, std::string_view alias);

  // Dates and numbers are stored as 8-byte ordered doubles, texts and logicals as characters.
  KeyType key_type() const;
  ValueType value_type() const { return key_->type(); }
  const std::string& tag_name() const { return tag_name_; }
  int key_length() const { return key_length_; }
  // The record's key; nothing when its value is longer than the tag's keys.
  std::optional<std::string> Key(std::span<const std::uint8_t> record,
                                 std::uint32_t record_number) const;
  // The same written to `key`, which has room for the tag's key length (a longer value cut
  // to it); the bytes the whole value takes, more than key_length() when it was cut.
  std::size_t KeyInto(std::span<const std::uint8_t> record, std::uint32_t record_number,
                      std::uint8_t* key) const;
  bool Included(std::span<const std::uint8_t> record, std::uint32_t record_number) const;

 private:
  TagKey() = default;
  // CheckOrderable for a key already parsed.
  static Status CheckOrderableKey(const Expression& key, const TagInfo& tag,
                                  const DbfFile& table);

  std::unique_ptr<Expression> key_;
  std::unique_ptr<Expression> filter_;  // null without a FOR condition
  // A key that is a character field or UPPER() of one, as wide as the tag's keys, is copied
  // from the record without the general evaluator.
  std::optional<KeyExpression> plain_;
  const std::vector<Field>* fields_ = nullptr;
  std::string tag_name_;
  int key_length_ = 0;
  bool null_mark_ = false;  // a key over a nullable field starts with its null byte
};

// The key of every record of the table that the tag holds (its FOR condition met), added to
// `rows` (KeyRows or a KeySorter), whose key length is the tag's; the table is read in large
// blocks. A key longer than the tag's keys is a fault of the table naming the tag and the
// record.
template <typename Rows>
Status ReadTagKeys(DbfFile& table, const TagKey& key, Rows& rows) {
  std::uint32_t overlong = 0;
  std::size_t overlong_width = 0;
  Status read =
      ForEachRecord(table, [&](std::span<const std::uint8_t> record, std::uint32_t number) {
        if (overlong != 0 || !key.Included(record, number)) return;
        const std::size_t width = key.KeyInto(record, number, rows.Add(number));
        if (width > static_cast<std::size_t>(key.key_length())) {
          overlong = number;
          overlong_width = width;
        }
      });
  if (!read.ok() || overlong == 0) return read;
  return Status::Fault(
      table.path(), "tag " + key.tag_name() + ": the key of record " + std::to_string(overlong) +
                        " is " + std::to_string(overlong_width) + " bytes, longer than the tag's " +
                        std::to_string(key.key_length()));
}

// The letter a tag's key type is shown with (C, N, D, L), from its expression; '?' when this
// engine cannot evaluate it.
char TagTypeLetter(const TagInfo& tag, const DbfFile& table, std::string_view alias);

// The alias a table's own fields may be qualified with: its file's base name, upper-cased.
std::string TableAlias(std::string_view path);

}  // namespace dorva::xbase
