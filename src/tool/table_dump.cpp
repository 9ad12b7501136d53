// dorva-tool dump: a table's header, fields and tags as aligned columns, then its records
// (deletion marks, fields as stored, memo block and size) in record order or a tag's order,
// as many columns as the terminal shows; with --json one JSON object a record, typed as
// export types them, with the record number and deletion mark. Every table the table reader
// opens is shown so, its texts decoded from its code page or the one --encoding names.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/terminal_size.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/output_file.h"
#include "tool/row_writers.h"
#include "tool/rows.h"
#include "tool/table_support.h"

namespace dorva::tool {

namespace {

using xbase::Field;
using xbase::FieldValue;

constexpr char kDumpHelp[] =
    "Usage: dorva-tool dump TABLE [--tag NAME] [--json] [--wide] [--encoding NAME]\n"
    "                            [--all-records]\n"
    "Shows a table's header, fields and index tags, then every record (deleted ones marked\n"
    "with *, memos as block number and size), in record order or in the order of a tag of\n"
    "the table's structural index. On a terminal the record rows show the fields that fit\n"
    "its width. dBASE III and IV tables with .dbt memos and Visual FoxPro tables are read\n"
    "as well as FoxPro 2.x ones.\n\n"
    "  --tag NAME  walk the records in the order of that tag\n"
    "  --json      one JSON object a record: recno, deleted and every field, typed as\n"
    "              export --format jsonl types them (memos as text)\n"
    "  --wide      every field in the record rows, however wide the terminal\n"
    "  --encoding NAME\n"
    "              decode texts from this code page (an iconv name) instead of the one\n"
    "              the table's language driver byte names (CP866 when it names none)\n"
    "  --all-records\n"
    "              the whole records the file holds past the header's count too\n";

constexpr OptionSpec kDumpOptions[] = {{"", "--tag", true},
                                       {"", "--json", false},
                                       {"", "--wide", false},
                                       {"", "--encoding", true},
                                       {"", "--all-records", false}};

// A field's bytes for a terminal: one column a byte, control bytes as '.'.
std::string Printable(std::string_view stored, const xbase::TextDecoder& decoder) {
  std::string text;
  for (unsigned char c : stored) text += c < 0x20 ? '.' : static_cast<char>(c);
  std::string utf8;
  AppendAsUtf8(utf8, text, decoder);
  return utf8;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The columns a UTF-8 text takes on a terminal: two for the wide characters of East Asian
// scripts, one for any other.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    columns += wide ? 2 : 1;
    i += length;
  }
  return columns;
}

// The text followed by blanks to fill `width` columns.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

std::size_t ColumnWidth(TableRows& rows, std::size_t index) {
  const Field& field = rows.table().fields()[index];
  std::size_t width = static_cast<std::size_t>(field.length);
  if (xbase::IsMemoField(field, rows.table())) width = 14;
  if (std::string_view("IYTB+@=^O").find(field.type) != std::string_view::npos) width = 20;
  return std::max(width, DisplayWidth(rows.field_names()[index]));
}

// The fields the record rows show: all but _NullFlags, as many from the first as fit a line
// of `width` columns (all for width 0); `left_out` the first that does not.
std::vector<std::size_t> ShownFields(TableRows& rows, int width,
                                     std::optional<std::size_t>& left_out) {
  const xbase::DbfFile& table = rows.table();
  std::vector<std::size_t> shown;
  std::size_t used = 15;  // "    Record  Del"
  for (std::size_t i = 0; i < table.fields().size(); ++i) {
    if (!rows.reader().layout().Shown(i)) continue;
    used += 2 + ColumnWidth(rows, i);
    if (width > 0 && used > static_cast<std::size_t>(width) && !shown.empty()) {
      left_out = i;
      break;
    }
    shown.push_back(i);
  }
  return shown;
}

// The code page is named except for the FoxPro 2.x tables read in code page 866 as they
// say, the converter's own.
bool NamesCodePage(TableRows& rows) {
  const xbase::DbfFile& t = rows.table();
  return !rows.default_code_page() || !rows.decoder().is_cp866() ||
         (t.version() != 0x03 && t.version() != 0xF5);
}

void PrintHeader(TableRows& rows) {
  const xbase::DbfFile& t = rows.table();
  const std::string& memo = rows.reader().memo_path();
  std::printf("Table     %s\n", t.path().c_str());
  std::printf("Version   %02X%s\n", t.version(),
              memo.empty() ? "" : (" (memo file " + memo + ")").c_str());
  std::printf("Updated   %02u-%02u-%02u (year byte, month, day)\n", t.update_year(),
              t.update_month(), t.update_day());
  std::printf("Records   %u\nHeader    %zu bytes\nRecord    %zu bytes\n", t.record_count(),
              t.header_length(), t.record_length());
  if (NamesCodePage(rows)) {
    std::printf("Code page %s (language driver %02X)\n", rows.decoder().name().c_str(),
                t.language_driver());
  }
  std::printf("\nFields\n  %3s  %-10s  %-4s  %6s  %8s  %6s\n", "#", "Name", "Type", "Length",
              "Decimals", "Offset");
  for (std::size_t i = 0; i < t.fields().size(); ++i) {
    const Field& f = t.fields()[i];
    std::printf("  %3zu  %s  %-4c  %6d  %8d  %6d\n", i + 1,
                Padded(rows.field_names()[i], 10).c_str(), f.type, f.length, f.decimals, f.offset);
  }
  const IndexLookup& index = rows.index_lookup();
  if (!index.exists) {
    std::printf("\nNo structural index (%s is not there)\n", index.path.c_str());
  } else if (xbase::CompoundIndex* tags = rows.index()) {
    std::printf("\nTags in %s\n  %3s  %-10s  %-4s  %6s  %-24s  %-16s  %s\n", index.path.c_str(),
                "#", "Name", "Type", "Length", "Key", "Filter", "Options");
    for (const xbase::TagInfo& tag : TagsInFileOrder(*tags)) {
      std::string options = tag.unique ? "unique" : "";
      if (tag.descending) options += options.empty() ? "descending" : " descending";
      std::printf("  %3d  %-10s  %-4c  %6d  %-24s  %-16s  %s\n", tag.header_order, tag.name.c_str(),
                  TagTypeLetter(tag, t), tag.key_length, HeaderText(t, tag.key_expression).c_str(),
                  HeaderText(t, tag.for_expression).c_str(), options.c_str());
    }
  }
  std::printf("\n");
}

// A memo as "#block sizeb", "-" for none; false, after a warning naming the record and the
// field as dump --json names them, when it cannot be read.
bool MemoCell(TableRows& rows, std::size_t index, std::string& cell) {
  auto damaged = [&](const Status& why) {
    ShowError("dump",
              Status::Fault(rows.table().path(), "record " + std::to_string(rows.record_number()) +
                                                     " " + rows.field_names()[index] +
                                                     ": memo cannot be read, shown as damaged (" +
                                                     ErrorText(why) + ")"));
    return false;
  };
  const Result<std::uint32_t> block = rows.MemoBlock(static_cast<int>(index));
  if (!block.ok()) {
    cell = "damaged";
    return damaged(block.status());
  }
  if (*block == 0) {
    cell = "-";
    return true;
  }
  if (!rows.reader().missing_memo_path().empty()) {  // warned of when the table was opened
    cell = "#" + std::to_string(*block) + " no file";
    return true;
  }
  auto size = rows.reader().MemoLength(*block);
  cell = "#" + std::to_string(*block) + " " + (size.ok() ? std::to_string(*size) + "b" : "damaged");
  return size.ok() || damaged(size.status());
}

std::string Cell(TableRows& rows, std::size_t index) {
  const Field& f = rows.table().fields()[index];
  const std::span<const std::uint8_t> record = rows.record();
  const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                static_cast<std::size_t>(f.length));
  if (std::string_view("CNFDL").find(f.type) != std::string_view::npos &&
      !rows.reader().layout().IsNull(index, record)) {
    return Printable(stored, rows.decoder());
  }
  const FieldValue value = rows.reader().layout().Value(index, record);
  switch (value.kind) {
    case FieldValue::Kind::kNull:
      return ".NULL.";
    case FieldValue::Kind::kLogical:
      return value.logical ? "T" : "F";
    case FieldValue::Kind::kBinary:
      return Hex(value.text);
    case FieldValue::Kind::kText:
    case FieldValue::Kind::kAsStored:
      return Printable(value.text, rows.decoder());
    default:
      return value.text;
  }
}

// One record as a line of columns; false when a memo could not be read.
bool PrintRecord(TableRows& rows, const std::vector<std::size_t>& shown) {
  bool clean = true;
  char head[32];
  std::snprintf(head, sizeof head, "  %8u  %-3s", rows.record_number(), rows.deleted() ? "*" : "");
  std::string line = head;
  for (std::size_t index : shown) {
    const Field& f = rows.table().fields()[index];
    std::string cell;
    if (xbase::IsMemoField(f, rows.table())) {
      clean = MemoCell(rows, index, cell) && clean;
    } else {
      cell = Cell(rows, index);
    }
    line += "  " + Padded(cell, ColumnWidth(rows, index));
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
  return clean;
}

int DumpJson(FileSystem& fs, TableRows& rows) {
  Result<std::unique_ptr<OutputFile>> file = OutputFile::Open(fs, "");
  if (!file.ok()) return Fail("dump", file.status());
  ToolOutput out(**file);
  std::unique_ptr<RowWriter> writer =
      MakeRowWriter(ExportFormat::kJsonLines, rows.name(), rows.columns(), out);
  std::vector<TypedValue> row;
  while (rows.Next(row)) writer->Row(row);
  Status written = out.Finish();
  if (written.ok()) written = (*file)->Commit();
  if (!written.ok()) return Fail("dump", written);
  if (rows.failed()) return kToolFileError;
  return rows.faults() > 0 || rows.table_faults() > 0 ? kToolFault : kToolOk;
}

int DumpTable(TableRows& rows, const std::string& tag, bool wide) {
  PrintHeader(rows);
  std::optional<std::size_t> left_out;
  const std::vector<std::size_t> shown =
      ShownFields(rows, wide ? 0 : console::TerminalColumns(1), left_out);
  std::printf("Records in %s\n",
              tag.empty() ? "record order" : ("the order of tag " + tag).c_str());
  if (left_out) {
    std::printf("(fields from %s on left out to fit the terminal; --wide shows them)\n",
                rows.field_names()[*left_out].c_str());
  }
  std::string names = "    Record  Del";
  for (std::size_t index : shown) {
    names += "  " + Padded(rows.field_names()[index], ColumnWidth(rows, index));
  }
  while (names.back() == ' ') names.pop_back();
  std::printf("%s\n", names.c_str());
  bool clean = true;
  while (rows.Advance()) clean = PrintRecord(rows, shown) && clean;
  if (rows.failed()) return kToolFileError;
  // A memo that cannot be read is a value that is not clean, as dump --json counts it.
  if (!clean) return kToolFault;
  return rows.table_faults() > 0 ? kToolFault : kToolOk;
}

int RunDump(FileSystem& fs, const CommandLine& line) {
  RowOptions options;
  options.tag = line.Value("--tag");
  options.encoding = line.Value("--encoding");
  options.all_records = line.Has("--all-records");
  options.record_marks = true;
  options.open_index = true;
  Result<std::unique_ptr<TableRows>> rows = TableRows::Open(fs, "dump", line.operands[0], options);
  if (!rows.ok()) return Fail("dump", rows.status());
  return line.Has("--json") ? DumpJson(fs, **rows)
                            : DumpTable(**rows, options.tag, line.Has("--wide"));
}

}  // namespace

const Command kDumpCommand = {
    .name = "dump",
    .arguments = "TABLE [--tag NAME] [--json] [--wide] [--encoding NAME] [--all-records]",
    .summary = "show a table's header, fields, tags and records",
    .help = kDumpHelp,
    .options = kDumpOptions,
    .operands = {.fewest = 1,
                 .most = 1,
                 .too_few = "no table named",
                 .too_many = "one table at a time"},
    .run = RunDump,
};

}  // namespace dorva::tool
