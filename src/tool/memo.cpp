// dorva-tool memo: one record's memo, exploded into UTF-8 text, or as its exploded bytes,
// or as the compressed stream the memo file holds.
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "platform/codec/codec_work_area.h"
#include "platform/console/terminal_size.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/output_file.h"
#include "tool/rows.h"

namespace dorva::tool {

namespace {

constexpr char kMemoHelp[] =
    "Usage: dorva-tool memo TABLE RECNO FIELD [--raw|--stream] [--encoding NAME]\n"
    "Writes the memo of record RECNO in FIELD, exploded, as UTF-8 text; a memo kept as typed\n"
    "(as other writers keep them) as it stands, and a binary memo (G, P, W, B) as its stored\n"
    "bytes. A memo that does not explode cleanly gives the text decoded before the fault,\n"
    "and exit status 1.\n\n"
    "  --raw     the exploded bytes as stored (in the table's code page)\n"
    "  --stream  the compressed stream as the memo file holds it\n"
    "  --encoding NAME\n"
    "            decode the text from this code page (an iconv name) instead of the one\n"
    "            the table's language driver byte names\n";

constexpr OptionSpec kMemoOptions[] = {
    {"", "--raw", false}, {"", "--stream", false}, {"", "--encoding", true}};

// The bytes on standard output.
Status WriteOut(FileSystem& fs, std::string_view bytes) {
  Result<std::unique_ptr<OutputFile>> out = OutputFile::Open(fs, "");
  if (!out.ok()) return out.status();
  Status written =
      (*out)->Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return written.ok() ? (*out)->Commit() : written;
}

int RunMemo(FileSystem& fs, const CommandLine& line) {
  if (line.Has("--raw") && line.Has("--stream")) {
    return BadUsage(kMemoCommand, "--raw or --stream, not both");
  }
  const std::string& recno_word = line.operands[1];
  std::uint32_t recno = 0;
  const auto [end, error] =
      std::from_chars(recno_word.data(), recno_word.data() + recno_word.size(), recno);
  if (error != std::errc() || end != recno_word.data() + recno_word.size() || recno == 0) {
    return BadUsage(kMemoCommand, "'" + recno_word + "' is not a record number");
  }
  const bool stream = line.Has("--stream");
  if (stream && console::IsTerminal(1)) {
    return Fail("memo", Status::Fault({},
                                      "compressed data not written to a terminal; redirect it "
                                      "to a file"));
  }
  RowOptions options;
  options.encoding = line.Value("--encoding");
  Result<std::unique_ptr<TableRows>> opened =
      TableRows::Open(fs, "memo", line.operands[0], options);
  if (!opened.ok()) return Fail("memo", opened.status());
  TableRows& rows = **opened;
  const xbase::DbfFile& table = rows.table();
  const std::string& field = line.operands[2];
  const int index = rows.FindField(field);
  if (index < 0) return Fail("memo", Status::Fault(table.path(), "no field " + field));
  if (!xbase::IsMemoField(table.fields()[static_cast<std::size_t>(index)], table)) {
    return Fail("memo", Status::Fault(table.path(), field + " is not a memo field"));
  }
  if (const std::string& missing = rows.reader().missing_memo_path(); !missing.empty()) {
    return Fail("memo", Status::OsError(ENOENT, missing));
  }
  if (recno > table.record_count()) {
    return Fail("memo", Status::Fault(table.path(),
                                      "no record " + std::to_string(recno) + " (the table has " +
                                          std::to_string(table.record_count()) + ")"));
  }
  if (!rows.GoTo(recno)) return kToolFileError;
  std::vector<std::uint8_t> stored;
  if (Status read = rows.ReadStoredMemo(index, stored); !read.ok()) return Fail("memo", read);
  const std::string_view stored_bytes(reinterpret_cast<const char*>(stored.data()), stored.size());
  // Binary memos are given as stored, and so never to a terminal.
  const bool as_stored =
      stream || xbase::IsBinaryMemoField(table.fields()[static_cast<std::size_t>(index)]);
  if (as_stored && !stream && console::IsTerminal(1)) {
    return Fail("memo", Status::Fault({},
                                      "binary data not written to a terminal; redirect it to "
                                      "a file"));
  }
  std::string text;
  codec::ExplodeEnd end_of_stream = codec::ExplodeEnd::kEndCode;
  if (!as_stored && !rows.reader().dbase_memo_file() && LooksCompressed(stored)) {
    auto work = codec::ReserveExplodeWork();
    if (!work) return Fail("memo", CodecMemoryShort());
    end_of_stream = ExplodeMemo(stored, *work, text);
  } else if (!as_stored) {
    text.assign(stored_bytes);
  }
  std::string utf8;
  if (!as_stored && !line.Has("--raw")) AppendAsUtf8(utf8, text, rows.decoder());
  const std::string_view out = as_stored ? stored_bytes : line.Has("--raw") ? text : utf8;
  if (Status written = WriteOut(fs, out); !written.ok()) return Fail("memo", written);
  if (end_of_stream != codec::ExplodeEnd::kEndCode) {
    return Fail("memo", Status::Fault(table.path(), "record " + std::to_string(recno) + " " +
                                                        field + ": memo does not explode (" +
                                                        ExplodeFault(end_of_stream) + ")"));
  }
  return kToolOk;
}

}  // namespace

const Command kMemoCommand = {
    .name = "memo",
    .arguments = "TABLE RECNO FIELD [--raw|--stream] [--encoding NAME]",
    .summary = "write one record's memo as text",
    .help = kMemoHelp,
    .options = kMemoOptions,
    .operands = {.fewest = 3,
                 .most = 3,
                 .too_few = "needs TABLE, RECNO and FIELD",
                 .too_many = "needs TABLE, RECNO and FIELD"},
    .run = RunMemo,
};

}  // namespace dorva::tool
