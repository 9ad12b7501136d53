// The tables of an archive, the same in SQLite and in PostgreSQL: `source` (one row: where
// and when the installation was archived), `areas` (one row per record of the areas table)
// and `messages` (one row per record of every message base). Each column of `areas` and
// `messages` that holds a field of the reader's tables names that field and its type; a field
// of another name or type goes into the row's `extra` column, a JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

enum class SqlType { kInteger, kBoolean, kNumber, kDate, kText };

struct ArchiveColumn {
  enum class From { kArchive, kDeleted, kField };
  std::string_view name;
  SqlType type;
  From from = From::kArchive;  // kArchive: filled by the archive itself
  // kField: the field and its type letter (N takes F too). A memo (M) is followed by two
  // columns: NAME_damaged (boolean, never null) and NAME_stored (its stored bytes in base64
  // when it is damaged).
  std::string_view field = {};
  char field_type = 0;
  bool required = false;  // never null
};

struct ArchiveTable {
  std::string_view name;
  std::span<const ArchiveColumn> columns;
};

const ArchiveTable& SourceTable();
const ArchiveTable& AreasTable();
const ArchiveTable& MessagesTable();

// A column of a table as the database holds it.
struct ColumnSpec {
  std::string name;
  SqlType type;
  bool required;
};

// A table's columns in their order, each memo's two followers after it.
std::vector<ColumnSpec> ColumnSpecs(const ArchiveTable& table);
// The place of a column among them.
std::size_t ColumnIndex(const ArchiveTable& table, std::string_view name);

// One row of an archive table, a value for each of its ColumnSpecs; a null pointer is NULL.
// The values belong to the typed row they were taken from, or to the RowFiller.
using ArchiveRow = std::vector<const TypedValue*>;

// Fills the rows of an archive table from the typed rows of one of the reader's tables
// (read with its deleted records, their _deleted column first).
class RowFiller {
 public:
  RowFiller(const ArchiveTable& table, const std::vector<RowColumn>& columns,
            const xbase::DbfFile& fields);

  // The row of a record: the columns the archive fills itself from `own`, in their order
  // (`extra` apart, which the filler makes), the others from `row`. A date that is no day
  // of the calendar is null, with a line for `problems`.
  const ArchiveRow& Fill(const std::vector<TypedValue>& row, std::span<const TypedValue> own,
                         std::vector<std::string>& problems);

 private:
  struct Source {
    enum class Part { kOwn, kValue, kText, kDamaged, kStored, kFalse, kExtra, kNull } part;
    std::size_t index = 0;   // kOwn: into `own`; otherwise into the typed row
    std::string field = {};  // kValue: the field's name, for a problem
  };
  void FillExtra(const std::vector<TypedValue>& row);

  std::vector<Source> sources_;
  std::vector<ColumnSpec> specs_;
  std::vector<std::size_t> extra_;  // the typed row's columns that go into `extra`
  std::vector<std::string> extra_keys_;
  std::vector<bool> extra_markers_;
  TypedValue extra_value_;
  TypedValue false_{ValueKind::kBoolean, "false"};
  TypedValue true_{ValueKind::kBoolean, "true"};
  ArchiveRow filled_;
};

// Whether a YYYY-MM-DD text names a day of the calendar from the year 1 on.
bool IsCalendarDate(std::string_view date);

}  // namespace dorva::tool
