// dorva-tool dump: a table's header, fields and tags as aligned columns, then its records
// (deletion marks, fields as stored, memo block and size) in record order or a tag's order,
// as many columns as the terminal shows; with --json one JSON object a record, typed as
// export types them, with the record number and deletion mark.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tool_commands.h"
#include "app/tool_row_writers.h"
#include "app/tool_rows.h"
#include "app/tool_table_support.h"
#include "platform/base/cp866.h"
#include "platform/console/terminal_size.h"
#include "platform/xbase/work_areas.h"

namespace dorva::tool {

namespace {

using xbase::Field;
using xbase::WorkArea;

constexpr char kDumpHelp[] =
    "Usage: dorva-tool dump TABLE [--tag NAME] [--json] [--wide] [--encoding NAME]\n"
    "Shows a table's header, fields and index tags, then every record (deleted ones marked\n"
    "with *, memos as block number and size), in record order or in the order of a tag of\n"
    "the table's structural index. On a terminal the record rows show the fields that fit\n"
    "its width.\n\n"
    "  --tag NAME  walk the records in the order of that tag\n"
    "  --json      one JSON object a record: recno, deleted and every field, typed as\n"
    "              export --format jsonl types them (memos exploded into text)\n"
    "  --wide      every field in the record rows, however wide the terminal\n"
    "  --encoding NAME\n"
    "              decode texts from this code page (an iconv name) instead of the one\n"
    "              the table's language driver byte names (CP866 when it names none)\n\n"
    "Tables of other xBase writers (dBASE III and IV with .dbt memos, Visual FoxPro) and\n"
    "tables in other code pages are read too; their --json memos are block and size.\n";

constexpr OptionSpec kDumpOptions[] = {
    {"", "--tag", true}, {"", "--json", false}, {"", "--wide", false}, {"", "--encoding", true}};

// A field's bytes for a terminal: one column a byte, control bytes as '.'.
std::string Printable(std::string_view stored) {
  std::string text;
  // Replaced before the conversion, while one byte is still one column; a line feed inside a field
  // would otherwise break the row in two.
  for (unsigned char c : stored) text += c < 0x20 ? '.' : static_cast<char>(c);
  return Cp866ToUtf8(text);
}

// The damaged flag keeps a memo whose size cannot be read apart from one that is really empty, as
// both have size 0.
struct MemoCell {
  std::uint32_t block = 0;
  std::uint32_t size = 0;
  bool damaged = false;
};

MemoCell ReadMemoCell(WorkArea& area, const Field& field) {
  MemoCell cell;
  const std::string reference = area.FieldGet(field.name).value();
  // Only digits count, so the padding around a block number drops out: spaces followed by "12"
  // give 1, then 1 * 10 + 2 = 12. A blank reference stays 0, which PrintRecord shows as "-".
  for (char c : reference) {
    if (c >= '0' && c <= '9') cell.block = cell.block * 10 + static_cast<std::uint32_t>(c - '0');
  }
  auto size = area.MemoLength(field.name);
  // The error is shown and the cell marked, but the caller still gets it, so one bad memo does not
  // end the dump.
  if (!size.ok()) {
    ShowError("dump", size.status());
    cell.damaged = true;
  } else {
    cell.size = *size;
  }
  return cell;
}

// Shared by FieldsThatFit, PrintColumnNames and PrintRecord, which have to agree for the columns
// to line up. A memo gets 14 columns for text such as "#12 340b" instead of its stored length. The
// result is at least as wide as the name, so the padding after a column name cannot go below zero.
std::size_t ColumnWidth(const Field& field) {
  const std::size_t width = field.type == 'M' ? 14 : static_cast<std::size_t>(field.length);
  return std::max(width, field.name.size());
}

void PrintHeader(WorkArea& area, const IndexLookup& index) {
  const xbase::DbfFile& t = area.table();
  std::printf("Table     %s\n", t.path().c_str());
  // The joined string is a temporary that lives until printf returns, which is what allows passing
  // its c_str() here.
  std::printf("Version   %02X%s\n", t.version(),
              area.memo() ? (" (memo file " + area.memo()->path() + ")").c_str() : "");
  std::printf("Updated   %02u-%02u-%02u (year byte, month, day)\n", t.update_year(),
              t.update_month(), t.update_day());
  std::printf("Records   %u\nHeader    %zu bytes\nRecord    %zu bytes\n\n", t.record_count(),
              t.header_length(), t.record_length());
  std::printf("Fields\n  %3s  %-10s  %-4s  %6s  %8s  %6s\n", "#", "Name", "Type", "Length",
              "Decimals", "Offset");
  int number = 0;
  for (const Field& f : t.fields()) {
    std::printf("  %3d  %-10s  %-4c  %6d  %8d  %6d\n", ++number, f.name.c_str(), f.type, f.length,
                f.decimals, f.offset);
  }
  // There are three outcomes: no index file gives a line saying so, an open index gives the tag
  // list, and an index that exists but is not open in the work area prints nothing.
  if (!index.exists) {
    std::printf("\nNo structural index (%s is not there)\n", index.path.c_str());
  } else if (xbase::CompoundIndex* tags = area.index()) {
    std::printf("\nTags in %s\n  %3s  %-10s  %-4s  %6s  %-24s  %-16s  %s\n",
                area.index_path().c_str(), "#", "Name", "Type", "Length", "Key", "Filter",
                "Options");
    number = 0;
    for (const xbase::TagInfo& tag : tags->Tags()) {
      std::string options = tag.unique ? "unique" : "";
      // The space is added only behind "unique", giving "unique", "descending" or "unique
      // descending".
      if (tag.descending) options += options.empty() ? "descending" : " descending";
      std::printf("  %3d  %-10s  %-4c  %6d  %-24s  %-16s  %s\n", ++number, tag.name.c_str(),
                  tag.key_type == xbase::KeyType::kNumeric ? 'N' : 'C', tag.key_length,
                  tag.key_expression.c_str(), tag.for_expression.c_str(), options.c_str());
    }
  }
  std::printf("\n");
}

// Matches the row prefix in PrintRecord as well: 2 spaces, 8 for the number, 2 spaces and 3 for
// the mark make 15.
constexpr std::size_t kRecordColumns = 15;  // "    Record  Del"

// How many fields, from the first, fit a line of `width` columns (all for width 0).
std::size_t FieldsThatFit(const WorkArea& area, int width) {
  const std::vector<Field>& fields = area.table().fields();
  if (width <= 0) return fields.size();
  // Each field costs its width plus two separating spaces. With a width of 40 and fields of 10, 8
  // and 5 columns, the sum goes 15, 27, 37; the third would reach 44, so two fields are shown.
  std::size_t used = kRecordColumns;
  std::size_t count = 0;
  while (count < fields.size() && used + 2 + ColumnWidth(fields[count]) <= std::size_t(width)) {
    used += 2 + ColumnWidth(fields[count++]);
  }
  // The first field is shown even when it is too wide for the line, so that a row is more than a
  // number and a mark.
  return std::max<std::size_t>(count, 1);
}

// Must get the same field count as PrintRecord. The trimming loop needs no test for an empty line,
// as the heading text itself stops it.
void PrintColumnNames(const WorkArea& area, std::size_t shown) {
  std::string line = "    Record  Del";
  for (const Field& f : std::span(area.table().fields()).first(shown)) {
    line += "  " + f.name + std::string(ColumnWidth(f) - f.name.size(), ' ');
  }
  while (line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

// One record as a line of columns; false when a memo was damaged.
bool PrintRecord(WorkArea& area, std::size_t shown) {
  bool clean = true;
  char head[32];
  // A number beyond eight digits widens the field: at most 2 + 10 + 2 + 3 = 17 characters, which
  // fits the buffer.
  std::snprintf(head, sizeof head, "  %8u  %-3s", area.RecordNumber(), area.Deleted() ? "*" : "");
  std::string line = head;
  for (const Field& f : std::span(area.table().fields()).first(shown)) {
    std::string cell;
    if (f.type == 'M') {
      const MemoCell memo = ReadMemoCell(area, f);
      clean = clean && !memo.damaged;
      cell = memo.block == 0 ? "-"
                             : "#" + std::to_string(memo.block) + " " +
                                   (memo.damaged ? "damaged" : std::to_string(memo.size) + "b");
    } else {
      cell = Printable(area.FieldGet(f.name).value());
    }
    std::size_t columns = 0;  // one a character, not a byte
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are not
    // counted, so a two-byte Cyrillic letter adds one column.
    for (unsigned char c : cell) columns += (c & 0xC0) != 0x80;
    // The std::min keeps the unsigned subtraction from wrapping when a cell is wider than its
    // column; such a cell gets no padding and shifts the rest of the row.
    line += "  " + cell + std::string(ColumnWidth(f) - std::min(ColumnWidth(f), columns), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
  return clean;
}

int DumpJson(TableRows& rows) {
  ToolOutput out(stdout);
  std::unique_ptr<RowWriter> writer =
      MakeRowWriter(ExportFormat::kJsonLines, rows.name(), rows.columns(), out);
  std::vector<TypedValue> row;
  while (rows.Next(row)) writer->Row(row);
  // Finish comes after the last row, and a failed write is reported ahead of a failed read or of
  // faults in the rows, since the output is then incomplete whatever the table holds.
  if (!out.Finish()) {
    std::fprintf(stderr, "dorva-tool dump: standard output: cannot be written\n");
    return kToolFileError;
  }
  if (rows.failed()) return kToolFileError;
  return rows.faults() > 0 ? kToolFault : kToolOk;
}

int DumpTable(TableRows& rows, const std::string& tag, bool wide) {
  WorkArea& area = rows.area();
  PrintHeader(area, FindStructuralIndex(area.table().path()));
  // Width 0 makes FieldsThatFit take all fields, which is how --wide works; a terminal width of 0
  // or less has the same effect.
  const std::size_t shown = FieldsThatFit(area, wide ? 0 : console::TerminalColumns(1));
  std::printf("Records in %s\n",
              tag.empty() ? "record order" : ("the order of tag " + tag).c_str());
  if (shown < area.table().fields().size()) {
    // Indexing with shown is valid only inside this test, where at least one field was left out.
    std::printf("(fields from %s on left out to fit the terminal; --wide shows them)\n",
                area.table().fields()[shown].name.c_str());
  }
  PrintColumnNames(area, shown);
  bool clean = true;
  auto moved = area.GoTop();
  while (moved.ok() && !area.Eof()) {
    // PrintRecord stands on the left of && so that it runs for each record; the other way round,
    // rows would stop appearing after the first damaged memo.
    clean = PrintRecord(area, shown) && clean;
    moved = area.Skip(1);
  }
  // Pushes the rows out before an error goes to stderr, so that the message follows the records it
  // comes after. The loop also ends on a failed move, which the test below tells from the normal
  // end.
  std::fflush(stdout);
  if (!moved.ok()) {
    ShowError("dump", moved);
    return kToolFileError;
  }
  return clean ? kToolOk : kToolFileError;
}

}  // namespace

int RunDump(Args args) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, kDumpOptions, complaint);
  if (!line) return BadCommandUsage("dump", complaint, kDumpHelp);
  if (line->help) {
    std::fputs(kDumpHelp, stdout);
    return kToolOk;
  }
  if (line->operands.size() != 1) {
    return BadCommandUsage(
        "dump", line->operands.empty() ? "no table named" : "one table at a time", kDumpHelp);
  }
  // An explicit --encoding takes this path even for a table the engine can read. --wide is not
  // handed on, because DumpOtherWriters does not cut rows to the terminal.
  if (!line->Value("--encoding").empty() || !ReadByTheEngine(line->operands[0])) {
    return DumpOtherWriters(line->operands[0], line->Value("--tag"), line->Has("--json"),
                            line->Value("--encoding"));
  }
  RowOptions options;
  options.tag = line->Value("--tag");
  options.record_marks = true;
  // Set even without --tag, since PrintHeader lists the tags from the work area's index.
  options.open_index = true;
  int status = kToolOk;
  std::unique_ptr<TableRows> rows = TableRows::Open("dump", line->operands[0], options, status);
  if (!rows) return status;
  return line->Has("--json") ? DumpJson(*rows) : DumpTable(*rows, options.tag, line->Has("--wide"));
}

}  // namespace dorva::tool
