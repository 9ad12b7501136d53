// dorva-tool dump: a table's header, fields and tags as aligned columns, then its records
// (deletion marks, fields as stored, memo block and size) in record order or a tag's order;
// with --json one JSON object a record, texts converted from code page 866 to UTF-8.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tool_commands.h"
#include "app/tool_table_support.h"
#include "platform/base/cp866.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"

namespace dorva::tool {

namespace {

using xbase::Field;
using xbase::WorkArea;

constexpr const char* kDumpHelp =
    "Usage: dorva-tool dump TABLE [--tag NAME] [--json]\n"
    "Shows a table's header, fields and index tags, then every record (deleted ones marked\n"
    "with *, memos as block number and size), in record order or in the order of a tag of\n"
    "the table's structural index.\n\n"
    "  --tag NAME  walk the records in the order of that tag\n"
    "  --json      one JSON object a record (recno, deleted, every field), UTF-8 texts\n";

// A field's bytes for a terminal: one column a byte, control bytes as '.'.
std::string Printable(std::string_view stored) {
  std::string text;
  for (unsigned char c : stored) text += c < 0x20 ? '.' : static_cast<char>(c);
  return Cp866ToUtf8(text);
}

void AppendJsonString(std::string& out, std::string_view cp866) {
  out += '"';
  for (unsigned char c : Cp866ToUtf8(cp866)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

struct MemoCell {
  std::uint32_t block = 0;
  std::uint32_t size = 0;
  bool damaged = false;
};

MemoCell ReadMemoCell(WorkArea& area, const Field& field) {
  MemoCell cell;
  const std::string reference = area.FieldGet(field.name).value();
  for (char c : reference) {
    if (c >= '0' && c <= '9') cell.block = cell.block * 10 + static_cast<std::uint32_t>(c - '0');
  }
  auto size = area.MemoLength(field.name);
  if (!size.ok()) {
    ShowError(size.status());
    cell.damaged = true;
  } else {
    cell.size = *size;
  }
  return cell;
}

std::size_t ColumnWidth(const Field& field) {
  const std::size_t width = field.type == 'M' ? 14 : static_cast<std::size_t>(field.length);
  return std::max(width, field.name.size());
}

void PrintHeader(WorkArea& area) {
  const xbase::DbfFile& t = area.table();
  std::printf("Table     %s\n", t.path().c_str());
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
  if (xbase::CompoundIndex* index = area.index()) {
    std::printf("\nTags in %s\n  %3s  %-10s  %-4s  %6s  %-24s  %-16s  %s\n",
                area.index_path().c_str(), "#", "Name", "Type", "Length", "Key", "Filter",
                "Options");
    number = 0;
    for (const xbase::TagInfo& tag : index->Tags()) {
      std::string options = tag.unique ? "unique" : "";
      if (tag.descending) options += options.empty() ? "descending" : " descending";
      std::printf("  %3d  %-10s  %-4c  %6d  %-24s  %-16s  %s\n", ++number, tag.name.c_str(),
                  tag.key_type == xbase::KeyType::kNumeric ? 'N' : 'C', tag.key_length,
                  tag.key_expression.c_str(), tag.for_expression.c_str(), options.c_str());
    }
  }
  std::printf("\n");
}

void PrintColumnNames(const WorkArea& area) {
  std::string line = "    Record  Del";
  for (const Field& f : area.table().fields()) {
    line += "  " + f.name + std::string(ColumnWidth(f) - f.name.size(), ' ');
  }
  while (line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

// One record as a line of columns, or as a JSON object; false when a memo was damaged.
bool PrintRecord(WorkArea& area, bool json) {
  bool clean = true;
  std::string line;
  if (json) {
    line = "{\"recno\": " + std::to_string(area.RecordNumber()) +
           ", \"deleted\": " + (area.Deleted() ? "true" : "false");
  } else {
    char head[32];
    std::snprintf(head, sizeof head, "  %8u  %-3s", area.RecordNumber(), area.Deleted() ? "*" : "");
    line = head;
  }
  for (const Field& f : area.table().fields()) {
    std::string cell;
    if (f.type == 'M') {
      const MemoCell memo = ReadMemoCell(area, f);
      clean = clean && !memo.damaged;
      cell = json ? "{\"block\": " + std::to_string(memo.block) +
                        ", \"size\": " + (memo.damaged ? "null" : std::to_string(memo.size)) + "}"
             : memo.block == 0 ? "-"
                               : "#" + std::to_string(memo.block) + " " +
                                     (memo.damaged ? "damaged" : std::to_string(memo.size) + "b");
    } else if (json) {
      AppendJsonString(cell, area.FieldGet(f.name).value());
    } else {
      cell = Printable(area.FieldGet(f.name).value());
    }
    if (json) {
      line += ", ";
      AppendJsonString(line, f.name);
      line += ": " + cell;
    } else {
      std::size_t columns = 0;  // one a character, not a byte
      for (unsigned char c : cell) columns += (c & 0xC0) != 0x80;
      line += "  " + cell + std::string(ColumnWidth(f) - std::min(ColumnWidth(f), columns), ' ');
    }
  }
  if (json) line += "}";
  while (!json && !line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
  return clean;
}

}  // namespace

int RunDump(Args args) {
  std::string error;
  const std::optional<TableArgs> parsed = ReadTableArgs(args, "tag json", error);
  if (!parsed) {
    std::fprintf(stderr, "dorva-tool dump: %s\n%s", error.c_str(), kDumpHelp);
    return kToolFault;
  }
  if (parsed->help) {
    std::printf("%s", kDumpHelp);
    return kToolOk;
  }
  PosixFileSystem fs;
  SystemClock clock;
  xbase::WorkAreas areas(fs, clock);
  if (auto used = areas.Use(parsed->table, "", true, OpenMode::kReadOnly); !used.ok()) {
    ShowError(used);
    return kToolFileError;
  }
  WorkArea& area = *areas.Current().value();
  const std::string index_path = StructuralIndexPath(parsed->table);
  if (!parsed->tag.empty() || fs.Exists(index_path)) {
    if (auto opened = area.SetIndex(index_path, parsed->tag); !opened.ok()) {
      ShowError(opened);
      return kToolFileError;
    }
    if (!parsed->tag.empty() && area.order() == 0) {
      std::fprintf(stderr, "dorva-tool dump: %s has no tag %s\n", index_path.c_str(),
                   parsed->tag.c_str());
      return kToolFault;
    }
  }
  if (!parsed->json) {
    PrintHeader(area);
    std::printf("Records in %s\n",
                parsed->tag.empty() ? "record order" : ("the order of tag " + parsed->tag).c_str());
    PrintColumnNames(area);
  }
  bool clean = true;
  auto moved = area.GoTop();
  while (moved.ok() && !area.Eof()) {
    clean = PrintRecord(area, parsed->json) && clean;
    moved = area.Skip(1);
  }
  if (!moved.ok()) {
    ShowError(moved);
    return kToolFileError;
  }
  return clean ? kToolOk : kToolFileError;
}

}  // namespace dorva::tool
