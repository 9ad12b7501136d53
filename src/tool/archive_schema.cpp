#include "tool/archive_schema.h"

#include <algorithm>

#include "platform/base/string_ops.h"

namespace dorva::tool {

namespace {

using From = ArchiveColumn::From;

constexpr ArchiveColumn kSourceColumns[] = {
    {"installation", SqlType::kText, From::kArchive, {}, 0, true},
    {"base_directory", SqlType::kText},
    {"import_directory", SqlType::kText},
    {"extract_directory", SqlType::kText},
    {"area_order", SqlType::kInteger},
    {"message_order", SqlType::kInteger},
    {"last_update", SqlType::kText},
    {"archived_at", SqlType::kText, From::kArchive, {}, 0, true},
    {"archived_by", SqlType::kText, From::kArchive, {}, 0, true},
};

constexpr ArchiveColumn kAreaColumns[] = {
    {"id", SqlType::kInteger, From::kArchive, {}, 0, true},
    {"deleted", SqlType::kBoolean, From::kDeleted, {}, 0, true},
    {"description", SqlType::kText, From::kField, "AREA", 'C'},
    {"filename", SqlType::kText, From::kField, "FILENAME", 'C'},
    {"last_read", SqlType::kNumber, From::kField, "LASTREAD", 'N'},
    {"last_order", SqlType::kNumber, From::kField, "LASTORDER", 'N'},
    {"message_count", SqlType::kNumber, From::kField, "MSGCOUNT", 'N'},
    {"base", SqlType::kText},
    {"extra", SqlType::kText},
};

constexpr ArchiveColumn kMessageColumns[] = {
    {"id", SqlType::kInteger, From::kArchive, {}, 0, true},
    {"area", SqlType::kText, From::kArchive, {}, 0, true},
    {"recno", SqlType::kInteger, From::kArchive, {}, 0, true},
    {"deleted", SqlType::kBoolean, From::kDeleted, {}, 0, true},
    {"sender", SqlType::kText, From::kField, "FROM", 'C'},
    {"address", SqlType::kText, From::kField, "ADDR", 'C'},
    {"subject", SqlType::kText, From::kField, "SUBJ", 'C'},
    {"date", SqlType::kDate, From::kField, "DATE", 'D'},
    {"apdate", SqlType::kDate, From::kField, "APDATE", 'D'},
    {"project", SqlType::kText, From::kField, "PROJECT", 'C'},
    {"new", SqlType::kBoolean, From::kField, "NEW", 'L'},
    {"text", SqlType::kText, From::kField, "TEXT", 'M'},
    {"attachment", SqlType::kText, From::kField, "ATTACHME", 'M'},
    {"extra", SqlType::kText},
};

constexpr ArchiveTable kSource{"source", kSourceColumns};
constexpr ArchiveTable kAreas{"areas", kAreaColumns};
constexpr ArchiveTable kMessages{"messages", kMessageColumns};

constexpr std::string_view kExtraColumn = "extra";

bool TypeFits(const ArchiveColumn& column, const RowColumn& typed, const xbase::Field& field) {
  switch (column.field_type) {
    case 'M':
      return typed.memo == RowColumn::Memo::kText;
    case 'N':
      return field.type == 'N' || field.type == 'F';
    default:
      return typed.memo == RowColumn::Memo::kNone && field.type == column.field_type;
  }
}

// The typed row's column that fills `wanted`: the deletion mark, or the first field not yet
// taken of its name and type.
std::optional<std::size_t> FindColumn(const ArchiveColumn& wanted,
                                      const std::vector<RowColumn>& columns,
                                      const std::vector<bool>& used, const xbase::DbfFile& table) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const RowColumn& c = columns[i];
    if (wanted.from == From::kDeleted) {
      if (c.role == RowColumn::Role::kDeleted) return i;
      continue;
    }
    if (c.role != RowColumn::Role::kField || used[i]) continue;
    const xbase::Field& field = table.fields()[static_cast<std::size_t>(c.field)];
    if (EngineUpperCase(field.name) == wanted.field && TypeFits(wanted, c, field)) return i;
  }
  return std::nullopt;
}

void AppendJsonValue(std::string& out, const TypedValue& value) {
  switch (value.kind) {
    case ValueKind::kNull:
      out += "null";
      return;
    case ValueKind::kNumber:
    case ValueKind::kBoolean:
      out += value.text;
      return;
    default: {
      const std::size_t start = out.size();
      out.resize(start + JsonStringRoom(value.text.size()));
      char* end = value.cp866 ? WriteCp866AsJsonString(out.data() + start, value.text)
                              : WriteJsonString(out.data() + start, value.text);
      out.resize(static_cast<std::size_t>(end - out.data()));
    }
  }
}

bool IsTrue(const TypedValue& marker) { return marker.text == "true"; }

}  // namespace

const ArchiveTable& SourceTable() { return kSource; }
const ArchiveTable& AreasTable() { return kAreas; }
const ArchiveTable& MessagesTable() { return kMessages; }

std::vector<ColumnSpec> ColumnSpecs(const ArchiveTable& table) {
  std::vector<ColumnSpec> specs;
  for (const ArchiveColumn& column : table.columns) {
    specs.push_back({std::string(column.name), column.type, column.required});
    if (column.field_type == 'M') {
      specs.push_back({std::string(column.name) + "_damaged", SqlType::kBoolean, true});
      specs.push_back({std::string(column.name) + "_stored", SqlType::kText, false});
    }
  }
  return specs;
}

std::size_t ColumnIndex(const ArchiveTable& table, std::string_view name) {
  const std::vector<ColumnSpec> specs = ColumnSpecs(table);
  return static_cast<std::size_t>(
      std::find_if(specs.begin(), specs.end(), [&](const auto& c) { return c.name == name; }) -
      specs.begin());
}

RowFiller::RowFiller(const ArchiveTable& table, const std::vector<RowColumn>& columns,
                     const xbase::DbfFile& fields)
    : specs_(ColumnSpecs(table)) {
  std::vector<bool> used(columns.size(), false);
  std::size_t own = 0;
  for (const ArchiveColumn& column : table.columns) {
    using Part = Source::Part;
    if (column.from == From::kArchive) {
      sources_.push_back(column.name == kExtraColumn ? Source{Part::kExtra}
                                                     : Source{Part::kOwn, own++});
      continue;
    }
    const std::optional<std::size_t> found = FindColumn(column, columns, used, fields);
    if (found) used[*found] = true;
    if (column.field_type != 'M') {
      sources_.push_back(found ? Source{Part::kValue, *found, columns[*found].name}
                               : Source{Part::kNull});
      continue;
    }
    if (!found) {
      sources_.insert(sources_.end(),
                      {Source{Part::kNull}, Source{Part::kFalse}, Source{Part::kNull}});
      continue;
    }
    const bool marked =
        *found + 1 < columns.size() && columns[*found + 1].role == RowColumn::Role::kMemoDamaged;
    if (!marked) {  // memos kept as typed, as other writers keep them, which never fail to explode
      sources_.insert(sources_.end(), {Source{Part::kValue, *found, columns[*found].name},
                                       Source{Part::kFalse}, Source{Part::kNull}});
      continue;
    }
    used[*found + 1] = true;  // its damaged marker
    sources_.insert(sources_.end(), {Source{Part::kText, *found}, Source{Part::kDamaged, *found},
                                     Source{Part::kStored, *found}});
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (used[i] || columns[i].role == RowColumn::Role::kDeleted) continue;
    std::string key;
    AppendJsonString(key, columns[i].name);
    extra_.push_back(i);
    extra_keys_.push_back(key + ": ");
    extra_markers_.push_back(columns[i].role == RowColumn::Role::kMemoDamaged);
  }
  filled_.resize(sources_.size());
}

void RowFiller::FillExtra(const std::vector<TypedValue>& row) {
  std::string& out = extra_value_.text;
  out = "{";
  for (std::size_t k = 0; k < extra_.size(); ++k) {
    const TypedValue& value = row[extra_[k]];
    if (extra_markers_[k] && !IsTrue(value)) continue;  // a marker only where it is true
    if (out.size() > 1) out += ", ";
    out += extra_keys_[k];
    AppendJsonValue(out, value);
  }
  out += '}';
  extra_value_.kind = ValueKind::kText;
}

const ArchiveRow& RowFiller::Fill(const std::vector<TypedValue>& row,
                                  std::span<const TypedValue> own,
                                  std::vector<std::string>& problems) {
  using Part = Source::Part;
  for (std::size_t j = 0; j < sources_.size(); ++j) {
    const Source& source = sources_[j];
    const TypedValue* value = nullptr;
    switch (source.part) {
      case Part::kOwn:
        value = &own[source.index];
        break;
      case Part::kValue:
        value = &row[source.index];
        if (specs_[j].type == SqlType::kDate && value->kind == ValueKind::kDate &&
            !IsCalendarDate(value->text)) {
          problems.push_back(source.field + ": '" + value->text +
                             "' is no day of the calendar, given as null");
          value = nullptr;
        }
        break;
      case Part::kText:
        value = IsTrue(row[source.index + 1]) ? nullptr : &row[source.index];
        break;
      case Part::kDamaged:
        value = IsTrue(row[source.index + 1]) ? &true_ : &false_;
        break;
      case Part::kStored:
        value = IsTrue(row[source.index + 1]) && row[source.index].kind == ValueKind::kBase64
                    ? &row[source.index]
                    : nullptr;
        break;
      case Part::kFalse:
        value = &false_;
        break;
      case Part::kExtra:
        if (!extra_.empty()) {
          FillExtra(row);
          value = &extra_value_;
        }
        break;
      case Part::kNull:
        break;
    }
    // A blank is null, whatever its type: an empty text too, as the converter's blank field.
    const bool blank =
        value != nullptr && (value->kind == ValueKind::kNull ||
                             (value->kind == ValueKind::kText && value->text.empty()));
    filled_[j] = blank ? nullptr : value;
  }
  return filled_;
}

bool IsCalendarDate(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  const auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (date[i] < '0' || date[i] > '9') return -1;
      n = n * 10 + (date[i] - '0');
    }
    return n;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace dorva::tool
