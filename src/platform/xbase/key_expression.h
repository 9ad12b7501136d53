// The index key expressions this engine can evaluate: a bare field, or UPPER() of a
// character field. A tag with any other expression is read and walked, but a table that
// carries one refuses writes rather than leave the tag stale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/key_rows.h"
#include "platform/xbase/record_blocks.h"

namespace dorva::xbase {

struct KeyExpression {
  int field = 0;       // position in the table's fields
  bool upper = false;  // UPPER() applied
  KeyType type = KeyType::kCharacter;
  int length = 0;  // key length in bytes
};

// Nothing when the expression is not one of the evaluable forms for these fields.
std::optional<KeyExpression> ParseKeyExpression(std::string_view text,
                                                const std::vector<Field>& fields);

// The field a key expression of an evaluable form names when the table has no such field
// (reported as a missing field, not as an expression this engine cannot evaluate).
std::optional<std::string> MissingKeyField(std::string_view text, const std::vector<Field>& fields);

// The key of one record (deletion mark first, as the table stores it).
std::string EvaluateKey(const KeyExpression& expression, const std::vector<Field>& fields,
                        std::span<const std::uint8_t> record);
// The same written to `key`, which has room for expression.length bytes.
void EvaluateKeyInto(const KeyExpression& expression, const std::vector<Field>& fields,
                     std::span<const std::uint8_t> record, std::uint8_t* key);

// The key of every record of the table, added to `rows` (KeyRows or a KeySorter), reading
// the table in large blocks.
template <typename Rows>
Status ReadTableKeys(DbfFile& table, const KeyExpression& expression, Rows& rows) {
  return ForEachRecord(table, [&](std::span<const std::uint8_t> record, std::uint32_t number) {
    EvaluateKeyInto(expression, table.fields(), record, rows.Add(number));
  });
}

}  // namespace dorva::xbase
