// dorva-tool memo: one record's memo, exploded into UTF-8 text, or as its exploded bytes,
// or as the compressed stream the memo file holds.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/rows.h"
#include "tool/table_support.h"
#include "platform/codec/codec_work_area.h"
#include "platform/console/terminal_size.h"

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

bool Write(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace

int RunMemo(Args args) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, kMemoOptions, complaint);
  if (!line) return BadCommandUsage("memo", complaint, kMemoHelp);
  if (line->help) {
    std::fputs(kMemoHelp, stdout);
    return kToolOk;
  }
  if (line->operands.size() != 3) {
    return BadCommandUsage("memo", "needs TABLE, RECNO and FIELD", kMemoHelp);
  }
  if (line->Has("--raw") && line->Has("--stream")) {
    return BadCommandUsage("memo", "--raw or --stream, not both", kMemoHelp);
  }
  const std::string& recno_word = line->operands[1];
  std::uint32_t recno = 0;
  const auto [end, error] =
      std::from_chars(recno_word.data(), recno_word.data() + recno_word.size(), recno);
  if (error != std::errc() || end != recno_word.data() + recno_word.size() || recno == 0) {
    return BadCommandUsage("memo", "'" + recno_word + "' is not a record number", kMemoHelp);
  }
  const bool stream = line->Has("--stream");
  if (stream && console::IsTerminal(1)) {
    std::fprintf(stderr,
                 "dorva-tool memo: compressed data not written to a terminal; redirect it to a "
                 "file\n");
    return kToolFault;
  }
  RowOptions options;
  options.encoding = line->Value("--encoding");
  int status = kToolOk;
  std::unique_ptr<TableRows> rows = TableRows::Open("memo", line->operands[0], options, status);
  if (!rows) return status;
  const xbase::DbfFile& table = rows->table();
  const std::string& field = line->operands[2];
  const int index = table.FindField(field);
  if (index < 0 || !xbase::IsMemoField(table.fields()[static_cast<std::size_t>(index)], table)) {
    std::fprintf(stderr, "dorva-tool memo: %s: %s is not a memo field\n", table.path().c_str(),
                 field.c_str());
    return kToolFault;
  }
  if (recno > table.record_count()) {
    std::fprintf(stderr, "dorva-tool memo: %s: no record %u (the table has %u)\n",
                 table.path().c_str(), recno, table.record_count());
    return kToolFault;
  }
  if (!rows->GoTo(recno)) return kToolFileError;
  std::vector<std::uint8_t> stored;
  std::string reason;
  if (!rows->ReadStoredMemo(index, stored, reason)) {
    ShowReason("memo", reason);
    return kToolFileError;
  }
  const std::string_view stored_bytes(reinterpret_cast<const char*>(stored.data()), stored.size());
  // Binary memos are given as stored, and so never to a terminal.
  const bool as_stored =
      stream || xbase::IsBinaryMemoField(table.fields()[static_cast<std::size_t>(index)]);
  if (as_stored && !stream && console::IsTerminal(1)) {
    std::fprintf(stderr,
                 "dorva-tool memo: binary data not written to a terminal; redirect it to a file\n");
    return kToolFault;
  }
  std::string text;
  codec::ExplodeEnd end_of_stream = codec::ExplodeEnd::kEndCode;
  if (!as_stored && !rows->reader().dbase_memo_file() && LooksCompressed(stored)) {
    auto work = codec::ReserveCodecWorkArea();
    if (!work) {
      std::fprintf(stderr, "dorva-tool memo: not enough memory for the codec\n");
      return kToolFileError;
    }
    end_of_stream = ExplodeMemo(stored, *work, text);
  } else if (!as_stored) {
    text.assign(stored_bytes);
  }
  std::string utf8;
  if (!as_stored && !line->Has("--raw")) AppendAsUtf8(utf8, text, rows->decoder());
  const std::string_view out = as_stored ? stored_bytes : line->Has("--raw") ? text : utf8;
  if (!Write(out)) {
    std::fprintf(stderr, "dorva-tool memo: standard output: cannot be written\n");
    return kToolFileError;
  }
  if (end_of_stream != codec::ExplodeEnd::kEndCode) {
    std::fprintf(stderr, "dorva-tool memo: %s: record %u %s: memo does not explode (%s)\n",
                 table.path().c_str(), recno, field.c_str(), ExplodeFault(end_of_stream));
    return kToolFault;
  }
  return kToolOk;
}

}  // namespace dorva::tool
