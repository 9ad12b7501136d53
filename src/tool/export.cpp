// dorva-tool export: every record of a table as typed rows in JSON lines, CSV or SQL, to
// standard output or to a file that takes its name only once it is whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/row_pipeline.h"
#include "tool/row_writers.h"
#include "tool/rows.h"
#include "tool/table_support.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/table_paths.h"

namespace dorva::tool {

namespace {

constexpr char kExportHelp[] =
    "Usage: dorva-tool export TABLE [--format jsonl|csv|sql] [-o FILE] [--fields A,B]\n"
    "                        [--deleted] [--tag NAME] [--raw-memos] [--dialect postgresql]\n"
    "                        [--encoding NAME]\n"
    "Writes every record of the table as typed values: texts in UTF-8 without their padding,\n"
    "numbers, dates as YYYY-MM-DD, logicals as true/false, blanks as null, memos exploded\n"
    "into text (memos other writers keep as typed are given as they stand, binary memos in\n"
    "base64). A memo that does not explode is given as its stored bytes in base64, its\n"
    "FIELD_damaged marker set, with a warning on standard error; the export goes on.\n\n"
    "  --format FORMAT   jsonl (one JSON object a line, the default), csv (RFC 4180 with a\n"
    "                    header row) or sql (CREATE TABLE and INSERT statements)\n"
    "  -o, --output FILE write to FILE instead of standard output\n"
    "  --fields A,B      only these fields, in this order\n"
    "  --deleted         deleted records too, with a _deleted column\n"
    "  --tag NAME        in the order of that tag of the structural index\n"
    "  --raw-memos       memos as base64 of their stored (compressed) bytes\n"
    "  --dialect NAME    with sql: sqlite (the default) or postgresql (COPY instead of\n"
    "                    INSERT)\n"
    "  --encoding NAME   decode texts from this code page (an iconv name) instead of the\n"
    "                    one the table's language driver byte names\n";

constexpr OptionSpec kExportOptions[] = {
    {"", "--format", true},   {"-o", "--output", true}, {"", "--fields", true},
    {"", "--deleted", false}, {"", "--tag", true},      {"", "--raw-memos", false},
    {"", "--dialect", true},  {"", "--encoding", true},
};

std::vector<std::string> SplitFields(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

std::optional<ExportFormat> ChooseFormat(const CommandLine& line, std::string& complaint) {
  const std::string format = line.Has("--format") ? line.Value("--format") : "jsonl";
  const std::string dialect = line.Value("--dialect");
  if (line.Has("--dialect") && format != "sql") {
    complaint = "--dialect goes with --format sql";
    return std::nullopt;
  }
  if (format == "jsonl") return ExportFormat::kJsonLines;
  if (format == "csv") return ExportFormat::kCsv;
  if (format == "sql" && (dialect.empty() || dialect == "sqlite")) return ExportFormat::kSql;
  if (format == "sql" && dialect == "postgresql") return ExportFormat::kPostgresql;
  complaint = format == "sql" ? "unknown dialect '" + dialect + "' (sqlite or postgresql)"
                              : "unknown format '" + format + "' (jsonl, csv or sql)";
  return std::nullopt;
}

// Whether the output would overwrite one of the table's own files.
bool IsTableFile(const std::string& output, const std::string& table) {
  const std::string dbf = xbase::WithDefaultExtension(table, ".DBF");
  std::error_code ignored;
  for (const std::string& file : {dbf, StructuralIndexPath(table), SiblingFilePath(dbf, ".FPT"),
                                  SiblingFilePath(dbf, ".DBT")}) {
    if (std::filesystem::equivalent(output, file, ignored)) return true;
  }
  return false;
}

int Export(TableRows& rows, ExportFormat format, ToolOutput& out) {
  std::unique_ptr<RowWriter> writer = MakeRowWriter(format, rows.name(), rows.columns(), out);
  writer->Begin();
  const std::string& path = rows.table().path();
  const bool piped = PipeRows(rows, [&](const std::vector<TypedValue>& row, std::uint32_t record) {
    if (writer->Row(row) > 0) {
      std::fprintf(stderr,
                   "dorva-tool export: %s: record %u: a NUL character in a text is written as "
                   "U+2400 (PostgreSQL texts cannot hold NUL)\n",
                   path.c_str(), record);
    }
  });
  if (!piped) {
    std::fprintf(stderr, "dorva-tool export: not enough memory for the codec\n");
    return kToolFileError;
  }
  if (rows.failed()) return kToolFileError;
  writer->End();
  return kToolOk;
}

}  // namespace

int RunExport(Args args) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, kExportOptions, complaint);
  if (!line) return BadCommandUsage("export", complaint, kExportHelp);
  if (line->help) {
    std::fputs(kExportHelp, stdout);
    return kToolOk;
  }
  if (line->operands.size() != 1) {
    return BadCommandUsage(
        "export", line->operands.empty() ? "no table named" : "one table at a time", kExportHelp);
  }
  const std::optional<ExportFormat> format = ChooseFormat(*line, complaint);
  if (!format) return BadCommandUsage("export", complaint, kExportHelp);
  const std::string& table = line->operands[0];
  RowOptions options;
  if (line->Has("--fields")) options.fields = SplitFields(line->Value("--fields"));
  options.deleted = line->Has("--deleted");
  options.tag = line->Value("--tag");
  options.raw_memos = line->Has("--raw-memos");
  options.encoding = line->Value("--encoding");
  const std::string output = line->Value("--output");
  if (line->Has("--output") && (output.empty() || output == "-")) {
    return BadCommandUsage("export", "--output needs a file name", kExportHelp);
  }
  if (!output.empty() && IsTableFile(output, table)) {
    std::fprintf(stderr, "dorva-tool export: %s: is one of the table's own files\n",
                 output.c_str());
    return kToolFault;
  }
  int status = kToolOk;
  std::unique_ptr<TableRows> rows = TableRows::Open("export", table, options, status);
  if (!rows) return status;
  if (output.empty() || IsSpecialFile(output)) {
    std::FILE* file = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (!file) {
      ShowReason("export", output + ": " + std::strerror(errno));
      return kToolFileError;
    }
    ToolOutput out(file);
    status = Export(*rows, *format, out);
    const bool written = out.Finish() && (file == stdout || std::fclose(file) == 0);
    if (!written) {
      ShowReason("export", (output.empty() ? "standard output" : output) + ": cannot be written");
      return kToolFileError;
    }
  } else {
    // Written under a draft name, so a stopped or failed export leaves no half file; a link
    // the user named is written through, the draft beside its target never is.
    const std::string target = FollowLinks(output);
    const std::string draft = target + ".part";
    std::FILE* file = CreateFreshStream(draft);
    if (!file) {
      ShowReason("export", draft + ": " + std::strerror(errno));
      return kToolFileError;
    }
    ToolOutput out(file);
    status = Export(*rows, *format, out);
    const bool written = out.Finish() && std::fclose(file) == 0;
    if (!written) ShowReason("export", draft + ": " + std::strerror(errno));
    if (!written || status != kToolOk || std::rename(draft.c_str(), target.c_str()) != 0) {
      if (written && status == kToolOk) ShowReason("export", output + ": " + std::strerror(errno));
      std::remove(draft.c_str());
      return kToolFileError;
    }
  }
  if (status == kToolOk && rows->faults() > 0) {
    std::fprintf(stderr, "dorva-tool export: %s: %zu %s, see above\n", rows->table().path().c_str(),
                 rows->faults(),
                 rows->faults() == 1 ? "value was not clean" : "values were not clean");
    return kToolFault;
  }
  return status;
}

}  // namespace dorva::tool
