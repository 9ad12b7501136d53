#include "platform/xbase/tag_key.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/string_ops.h"
#include "platform/xbase/cdx_keys.h"
#include "platform/xbase/record_blocks.h"

namespace dorva::xbase {

namespace {
constexpr int kOrderedDoubleLength = 8;
constexpr int kOrderedIntegerLength = 4;

// Visual FoxPro keeps the keys of integer fields in 4 bytes: big-endian, sign bit flipped.
std::string IntegerKey(double value) {
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) ^ 0x80000000u;
  std::string key(kOrderedIntegerLength, '\0');
  for (int i = 0; i < kOrderedIntegerLength; ++i) {
    key[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (24 - 8 * i));
  }
  return key;
}

Status CannotKeep(std::string why) { return Status::Engine(kCannotKeepIndex, 0, std::move(why)); }

// A blank record: every field blank, _NullFlags clear (so that no field is null).
std::vector<std::uint8_t> BlankRecord(const DbfFile& table) {
  std::vector<std::uint8_t> blank(table.record_length(), ' ');
  for (const Field& f : table.fields()) {
    if (f.type == '0') std::fill_n(blank.begin() + f.offset, f.length, 0);
  }
  return blank;
}

// The width of a character key, as the expression gives it for a blank record.
std::size_t BlankWidth(const Expression& key, const DbfFile& table) {
  return key.Evaluate(BlankRecord(table), 1).text.size();
}
}  // namespace

Status TagKey::CheckOrderable(const TagInfo& tag, const DbfFile& table, std::string_view alias) {
  const auto key = Expression::Parse(tag.key_expression, table, alias);
  if (!key.ok()) return Status::Ok();
  return CheckOrderableKey(**key, tag, table);
}

Status TagKey::CheckOrderableKey(const Expression& key, const TagInfo& tag,
                                 const DbfFile& table) {
  if (key.type() == ValueType::kNumeric && key.UsesFieldOfType('Y')) {
    return CannotKeep("a currency (Y) key, whose stored form this tool does not know");
  }
  if (key.type() == ValueType::kNumeric || key.type() == ValueType::kDate) return Status::Ok();
  const std::string& collation = tag.collation.name;
  if (!collation.empty() && collation != "MACHINE") {
    return CannotKeep("keys in the collation sequence " + collation +
                      ", whose order this tool cannot build (only dates and numbers order alike "
                      "in it)");
  }
  if (key.type() != ValueType::kCharacter) return Status::Ok();
  const std::size_t width = BlankWidth(key, table);
  const auto length = static_cast<std::size_t>(tag.key_length);
  if (width > 0 && (length == 2 * width || length == 2 * width + 1)) {
    return CannotKeep("keys of " + std::to_string(length) + " bytes for " +
                      std::to_string(width) +
                      " characters (two bytes a character: a collation sequence other than "
                      "machine order, or a double-byte code page), which this tool cannot order");
  }
  return Status::Ok();
}

Result<std::unique_ptr<TagKey>> TagKey::For(const TagInfo& tag, const DbfFile& table,
                                            std::string_view alias) {
  std::unique_ptr<TagKey> result(new TagKey);
  auto key = Expression::Parse(tag.key_expression, table, alias);
  if (!key.ok()) return key.status();
  result->key_ = std::move(*key);
  const bool null_mark = result->key_->type() == ValueType::kCharacter &&
                         result->key_->UsesNullableField() && tag.key_length > 1;
  const auto text_length = static_cast<std::size_t>(tag.key_length - (null_mark ? 1 : 0));
  if (result->key_->type() == ValueType::kCharacter &&
      BlankWidth(*result->key_, table) != text_length) {
    auto ten_wide = Expression::Parse(tag.key_expression, table, alias, NumberWidth::kTen);
    if (ten_wide.ok() && BlankWidth(**ten_wide, table) == text_length) {
      result->key_ = std::move(*ten_wide);
    }
  }
  if (Status orderable = CheckOrderableKey(*result->key_, tag, table); !orderable.ok()) {
    return orderable;
  }
  if (!tag.for_expression.empty()) {
    auto filter = Expression::Parse(tag.for_expression, table, alias);
    if (!filter.ok()) return CannotKeep("FOR " + filter.status().message());
    result->filter_ = std::move(*filter);
    if (result->filter_->type() != ValueType::kLogical) {
      return CannotKeep("FOR condition is not logical");
    }
  }
  result->key_length_ = tag.key_length;
  result->tag_name_ = tag.name;
  result->null_mark_ = null_mark;
  result->plain_ = ParseKeyExpression(tag.key_expression, table.fields());
  if (result->plain_ && (result->plain_->type != KeyType::kCharacter ||
                         result->plain_->length != tag.key_length || result->null_mark_)) {
    result->plain_.reset();
  }
  result->fields_ = &table.fields();
  const bool integer_key = result->key_->type() == ValueType::kNumeric &&
                           tag.key_length == kOrderedIntegerLength && result->key_->integer_field();
  if (result->key_type() == KeyType::kNumeric && tag.key_length != kOrderedDoubleLength &&
      !integer_key) {
    return CannotKeep("a date or number key " + std::to_string(tag.key_length) + " bytes long");
  }
  return result;
}

KeyType TagKey::key_type() const {
  const ValueType type = key_->type();
  return type == ValueType::kNumeric || type == ValueType::kDate ? KeyType::kNumeric
                                                                 : KeyType::kCharacter;
}

std::optional<std::string> TagKey::Key(std::span<const std::uint8_t> record,
                                       std::uint32_t record_number) const {
  std::string key(static_cast<std::size_t>(key_length_), '\0');
  const std::size_t width =
      KeyInto(record, record_number, reinterpret_cast<std::uint8_t*>(key.data()));
  if (width > key.size()) return std::nullopt;
  return key;
}

std::size_t TagKey::KeyInto(std::span<const std::uint8_t> record, std::uint32_t record_number,
                            std::uint8_t* key) const {
  const auto length = static_cast<std::size_t>(key_length_);
  if (plain_) {
    EvaluateKeyInto(*plain_, *fields_, record, key);
    return length;
  }
  const Value value = key_->Evaluate(record, record_number);
  switch (value.type) {
    case ValueType::kNumeric:
    case ValueType::kDate: {
      const std::string ordered =
          value.type == ValueType::kNumeric && length == kOrderedIntegerLength
              ? IntegerKey(value.number)
              : NumericKey(value.number);
      std::memcpy(key, ordered.data(), std::min(length, ordered.size()));
      return length;
    }
    case ValueType::kLogical:
      std::memset(key, ' ', length);
      if (length > 0) key[0] = value.logical ? 'T' : 'F';
      return length;
    default: {
      // Visual FoxPro puts a byte before a key that may be null: 80 hex, or 00 for a null.
      std::size_t at = 0;
      if (null_mark_) key[at++] = key_->AnyFieldNull(record) ? 0x00 : 0x80;
      const std::size_t text = std::min(value.text.size(), length - at);
      if (text > 0) std::memcpy(key + at, value.text.data(), text);
      std::memset(key + at + text, ' ', length - at - text);
      return at + value.text.size();
    }
  }
}

bool TagKey::Included(std::span<const std::uint8_t> record, std::uint32_t record_number) const {
  return !filter_ || filter_->Evaluate(record, record_number).logical;
}

char TagTypeLetter(const TagInfo& tag, const DbfFile& table, std::string_view alias) {
  const auto key = Expression::Parse(tag.key_expression, table, alias);
  if (!key.ok()) return '?';
  switch ((*key)->type()) {
    case ValueType::kNumeric:
      return 'N';
    case ValueType::kDate:
      return 'D';
    case ValueType::kLogical:
      return 'L';
    default:
      return 'C';
  }
}

std::string TableAlias(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return EngineUpperCase(name);
}

}  // namespace dorva::xbase
