// dorva-tool dump of the tables of other xBase writers (dBASE III/IV, Visual FoxPro, FoxPro
// tables in other code pages): the header, fields and tags, then the records as stored, or
// with --json one JSON object a record with typed values. Texts are decoded in the code
// page the header names, or the one --encoding names; memos are given as block and size.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/tool_commands.h"
#include "app/tool_table_support.h"
#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/code_page.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/table_reader.h"

namespace dorva::tool {

namespace {

using xbase::Field;
using xbase::FieldValue;
using xbase::TableReader;
using xbase::TextDecoder;

// A field's bytes for a terminal: one column a byte, control bytes as '.'.
std::string Printable(std::string_view stored, const TextDecoder& decoder) {
  std::string text;
  for (unsigned char c : stored) text += c < 0x20 ? '.' : static_cast<char>(c);
  return decoder.ToUtf8(text);
}

// Appends to out and expects text that is already UTF-8: bytes from 0x80 up pass unchanged.
// Callers with text in the table's code page must decode it first.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // Taken as unsigned so that bytes above 0x7F are not negative and mistaken for control bytes.
  for (unsigned char c : utf8) {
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

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    // High half first: byte 0x1F gives "1f". The unsigned loop variable keeps the shifted value
    // within 0 to 15.
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The names fields get in JSON: a name met before gets "_2", "_3", ... behind it.
std::vector<std::string> DistinctNames(const std::vector<Field>& fields) {
  std::vector<std::string> names;
  for (const Field& f : fields) {
    std::string name = f.name;
    // Tries suffixes until the name is free among those already given out, including names that
    // only look suffixed: fields A, A_2, A become A, A_2, A_3. The result has one name a field at
    // the field's own index, which Dump::Print relies on.
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
      name = f.name + "_" + std::to_string(n);
    }
    names.push_back(name);
  }
  return names;
}

// Type B depends on the writer: in a Visual FoxPro table it holds a number in the record itself,
// elsewhere it refers to a memo block.
bool IsMemo(const Field& f, const xbase::DbfFile& table) {
  return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
         (f.type == 'B' && !table.visual_foxpro());
}

std::size_t ColumnWidth(const Field& field, const xbase::DbfFile& table) {
  std::size_t width = static_cast<std::size_t>(field.length);
  if (IsMemo(field, table)) width = 14;
  // The printed text of these types can be longer than the stored bytes: a 4-byte integer may need
  // 11 characters, as in -2147483648.
  if (std::string_view("IYTB").find(field.type) != std::string_view::npos) width = 20;
  return std::max(width, field.name.size());
}

// Turns records into output lines and remembers in clean whether a memo failed on the way. The
// reader and decoder are held by reference and must outlive it. DumpOtherWriters fills it by
// position, so the order of the first four members matters.
struct Dump {
  TableReader& reader;
  const TextDecoder& decoder;
  std::vector<std::string> names;
  bool json = false;
  bool clean = true;

  std::string MemoCell(const FieldValue& value) {
    auto size = reader.MemoLength(value.block);
    if (!size.ok()) {
      ShowError("dump", size.status());
      // Stays false for the rest of the dump and decides its exit status, while the record is
      // still printed with "damaged" or a null size.
      clean = false;
    }
    if (json) {
      // JSON output keeps block 0 as a number, where the text form below shows "-"; a readable
      // memo gives, for example, {"block": 12, "size": 340}.
      return "{\"block\": " + std::to_string(value.block) +
             ", \"size\": " + (size.ok() ? std::to_string(*size) : "null") + "}";
    }
    if (value.block == 0) return "-";
    return "#" + std::to_string(value.block) + " " +
           (size.ok() ? std::to_string(*size) + "b" : "damaged");
  }

  std::string JsonCell(const FieldValue& value) {
    std::string cell;
    switch (value.kind) {
      case FieldValue::Kind::kNull:
        return "null";
      case FieldValue::Kind::kNumber:
        // Goes out without quotes or checks, so the text the layout delivers must already be a
        // valid JSON number.
        return value.text;
      case FieldValue::Kind::kLogical:
        return value.logical ? "true" : "false";
      case FieldValue::Kind::kMemo:
        return MemoCell(value);
      case FieldValue::Kind::kBinary:
        // Raw bytes need not form valid UTF-8, so they are written as a string of hex digits.
        AppendJsonString(cell, Hex(value.text));
        return cell;
      case FieldValue::Kind::kDate:
      case FieldValue::Kind::kDateTime:
        AppendJsonString(cell, value.text);
        return cell;
      default:
        // Remaining kinds hold text in the table's code page, so decoding comes before quoting.
        AppendJsonString(cell, decoder.ToUtf8(value.text));
        return cell;
    }
  }

  std::string TextCell(const Field& f, std::string_view stored, const FieldValue& value) {
    if (value.kind == FieldValue::Kind::kMemo) return MemoCell(value);
    // These types are readable as they lie in the record, so the stored bytes are shown instead of
    // the interpreted value, padding included. A null value is excepted and falls through to
    // ".NULL." below.
    if (std::string_view("CNFDL").find(f.type) != std::string_view::npos &&
        value.kind != FieldValue::Kind::kNull) {
      return Printable(stored, decoder);
    }
    switch (value.kind) {
      case FieldValue::Kind::kNull:
        return ".NULL.";
      case FieldValue::Kind::kLogical:
        return value.logical ? "T" : "F";
      case FieldValue::Kind::kBinary:
        return Hex(value.text);
      case FieldValue::Kind::kText:
      case FieldValue::Kind::kAsStored:
        return Printable(value.text, decoder);
      default:
        return value.text;
    }
  }

  // One record as a line of columns, or as a JSON object.
  void Print(std::uint32_t number, std::span<const std::uint8_t> record) {
    const xbase::DbfFile& table = reader.table();
    // The first byte of a record is its deletion mark. Field offsets count from that same byte, so
    // they are added to record.data() without a correction.
    const bool deleted = record[0] == '*';
    std::string line;
    if (json) {
      line = "{\"recno\": " + std::to_string(number) +
             ", \"deleted\": " + (deleted ? "true" : "false");
    } else {
      char head[32];
      std::snprintf(head, sizeof head, "  %8u  %-3s", number, deleted ? "*" : "");
      line = head;
    }
    for (std::size_t i = 0; i < table.fields().size(); ++i) {
      // PrintColumnNames skips by the same test; the two must agree or headings and cells drift
      // apart. The index i still counts hidden fields, as names and the layout do.
      if (!reader.layout().Shown(i)) continue;
      const Field& f = table.fields()[i];
      const FieldValue value = reader.layout().Value(i, record);
      const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                    static_cast<std::size_t>(f.length));
      if (json) {
        line += ", ";
        AppendJsonString(line, names[i]);
        line += ": " + JsonCell(value);
        // JSON cells need no padding, so the column arithmetic below is for text rows only.
        continue;
      }
      const std::string cell = TextCell(f, stored, value);
      std::size_t columns = 0;  // one a character, not a byte
      // Counts characters by leaving out UTF-8 continuation bytes. A cell longer than its column,
      // such as a long hex value, gets no padding because std::min stops the subtraction at zero.
      for (unsigned char c : cell) columns += (c & 0xC0) != 0x80;
      const std::size_t width = ColumnWidth(f, table);
      line += "  " + cell + std::string(width - std::min(width, columns), ' ');
    }
    if (json) line += "}";
    while (!json && !line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
};

void PrintHeader(const TableReader& reader, const TextDecoder& decoder,
                 const std::string& index_path, xbase::CompoundIndex* index) {
  const xbase::DbfFile& t = reader.table();
  std::printf("Table     %s\n", t.path().c_str());
  std::printf(
      "Version   %02X%s\n", t.version(),
      reader.memo_path().empty() ? "" : (" (memo file " + reader.memo_path() + ")").c_str());
  std::printf("Updated   %02u-%02u-%02u (year byte, month, day)\n", t.update_year(),
              t.update_month(), t.update_day());
  std::printf("Records   %u\nHeader    %zu bytes\nRecord    %zu bytes\n", t.record_count(),
              t.header_length(), t.record_length());
  std::printf("Code page %s (language driver %02X)\n\n", decoder.name().c_str(),
              t.language_driver());
  std::printf("Fields\n  %3s  %-10s  %-4s  %6s  %8s  %6s\n", "#", "Name", "Type", "Length",
              "Decimals", "Offset");
  int number = 0;
  for (const Field& f : t.fields()) {
    std::printf("  %3d  %-10s  %-4c  %6d  %8d  %6d\n", ++number, f.name.c_str(), f.type, f.length,
                f.decimals, f.offset);
  }
  // A null index means none was found beside the table; the tag section is then left out.
  if (index) {
    std::printf("\nTags in %s\n  %3s  %-10s  %-4s  %6s  %-24s  %-16s  %s\n", index_path.c_str(),
                "#", "Name", "Type", "Length", "Key", "Filter", "Options");
    number = 0;
    for (const xbase::TagInfo& tag : index->Tags()) {
      std::string options = tag.unique ? "unique" : "";
      if (tag.descending) options += options.empty() ? "descending" : " descending";
      std::printf("  %3d  %-10s  %-4c  %6d  %-24s  %-16s  %s\n", ++number, tag.name.c_str(),
                  TagTypeLetter(tag, t), tag.key_length, tag.key_expression.c_str(),
                  tag.for_expression.c_str(), options.c_str());
    }
  }
  std::printf("\n");
}

void PrintColumnNames(const TableReader& reader) {
  std::string line = "    Record  Del";
  const xbase::DbfFile& t = reader.table();
  for (std::size_t i = 0; i < t.fields().size(); ++i) {
    if (!reader.layout().Shown(i)) continue;
    const Field& f = t.fields()[i];
    // The subtraction cannot wrap, as ColumnWidth returns at least the length of the name.
    line += "  " + f.name + std::string(ColumnWidth(f, t) - f.name.size(), ' ');
  }
  while (line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

}  // namespace

// Opens the table, decoder and index, settles the record order, and only then prints, so that a
// failure in any of those steps leaves standard output without a partial dump.
int DumpOtherWriters(const std::string& table, const std::string& tag, bool json,
                     const std::string& encoding) {
  PosixFileSystem fs;
  const std::string path = xbase::WithDefaultExtension(table, ".DBF");
  auto opened = TableReader::Open(fs, path);
  if (!opened.ok()) {
    ShowError("dump", opened.status());
    return kToolFileError;
  }
  // The reader is owned by opened, which lives to the end of the function and so outlasts the Dump
  // that refers to it.
  TableReader& reader = **opened;
  std::optional<TextDecoder> decoder = OpenDecoder("dump", encoding, reader.table());
  if (!decoder) return kToolFault;

  std::unique_ptr<xbase::CompoundIndex> index;
  // Having no index is fine unless a tag was asked for, but one that is there and cannot be opened
  // ends the dump even without --tag.
  const std::optional<std::string> index_path = FindIndexBeside(fs, path);
  if (index_path) {
    auto index_opened = xbase::CompoundIndex::Open(fs, *index_path, OpenMode::kReadOnly);
    if (!index_opened.ok()) {
      ShowReason("dump", IndexErrorReason(*index_path, index_opened.status()));
      return kToolFileError;
    }
    index = std::move(*index_opened);
    // Done before the header prints the tags and before ReadTag walks one, so both work on an
    // index whose tags have been typed.
    TypeTags(*index, reader.table());
  }
  std::vector<std::uint32_t> order;
  if (!tag.empty()) {
    const bool has_tag =
        index && std::any_of(index->Tags().begin(), index->Tags().end(),
                             [&](const auto& t) { return t.name == EngineUpperCase(tag); });
    if (!has_tag) {
      std::fprintf(stderr, "dorva-tool dump: %s has no tag %s\n",
                   index_path.value_or(xbase::SiblingPath(path, ".CDX")).c_str(), tag.c_str());
      return kToolFault;
    }
    auto entries = index->ReadTag(tag);
    if (!entries.ok()) {
      ShowReason("dump", IndexErrorReason(*index_path, entries.status()));
      return kToolFileError;
    }
    // Only the records the tag holds are dumped, in the order ReadTag returns them; a filtered or
    // unique tag can therefore show fewer rows than the table has.
    for (const xbase::KeyEntry& e : *entries) order.push_back(e.record);
  } else {
    for (std::uint32_t n = 1; n <= reader.table().record_count(); ++n) order.push_back(n);
  }
  // Skipped for JSON, where standard output carries nothing but one object a line.
  if (!json) {
    PrintHeader(reader, *decoder, index_path.value_or(""), index.get());
    std::printf("Records in %s\n",
                tag.empty() ? "record order" : ("the order of tag " + tag).c_str());
    PrintColumnNames(reader);
  }
  Dump dump{reader, *decoder, DistinctNames(reader.table().fields()), json};
  // One buffer serves all records; Print finishes with it before the next Read overwrites it.
  std::vector<std::uint8_t> record(reader.table().record_length());
  for (std::uint32_t n : order) {
    // A record that cannot be read ends the dump at that point, unlike a damaged memo, which only
    // changes the final status.
    if (auto read = reader.Read(n, record); !read.ok()) {
      ShowError("dump", read);
      return kToolFileError;
    }
    dump.Print(n, record);
  }
  return dump.clean ? kToolOk : kToolFileError;
}

}  // namespace dorva::tool
