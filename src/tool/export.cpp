// dorva-tool export: every record of a table as typed rows in JSON lines, CSV or SQL, to
// standard output or to a file that takes its name only once it is whole.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/table_paths.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/output_charset.h"
#include "tool/output_file.h"
#include "tool/row_pipeline.h"
#include "tool/row_writers.h"
#include "tool/rows.h"
#include "tool/table_support.h"

namespace dorva::tool {

namespace {

constexpr char kExportHelp[] =
    "Usage: dorva-tool export TABLE [--format jsonl|csv|sql] [-o FILE] [--fields A,B]\n"
    "                        [--deleted] [--tag NAME] [--raw-memos] [--dialect postgresql]\n"
    "                        [--encoding NAME] [--all-records] [--keep-case] [--append]\n"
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
    "  --keep-case       with sql: names as the table has them, quoted, instead of in\n"
    "                    lower case (quoted only where they need it)\n"
    "  --append          with sql: add the rows to the table, making it only where it is\n"
    "                    missing, instead of dropping and making it afresh\n"
    "  --encoding NAME   decode texts from this code page (an iconv name) instead of the\n"
    "                    one the table's language driver byte names\n"
    "  --all-records     the whole records the file holds past the header's count too\n";

constexpr OptionSpec kExportOptions[] = {
    {"", "--format", true},     {"-o", "--output", true}, {"", "--fields", true},
    {"", "--deleted", false},   {"", "--tag", true},      {"", "--raw-memos", false},
    {"", "--dialect", true},    {"", "--encoding", true}, {"", "--all-records", false},
    {"", "--keep-case", false}, {"", "--append", false},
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

// The format the options name; the usage mistake otherwise.
Result<ExportFormat> ChooseFormat(const CommandLine& line) {
  const std::string format = line.Has("--format") ? line.Value("--format") : "jsonl";
  const std::string dialect = line.Value("--dialect");
  for (const char* option : {"--dialect", "--keep-case", "--append"}) {
    if (line.Has(option) && format != "sql") {
      return Status::Fault({}, std::string(option) + " goes with --format sql");
    }
  }
  if (format == "jsonl") return ExportFormat::kJsonLines;
  if (format == "csv") return ExportFormat::kCsv;
  if (format == "sql" && (dialect.empty() || dialect == "sqlite")) return ExportFormat::kSql;
  if (format == "sql" && dialect == "postgresql") return ExportFormat::kPostgresql;
  return Status::Fault({}, format == "sql"
                               ? "unknown dialect '" + dialect + "' (sqlite or postgresql)"
                               : "unknown format '" + format + "' (jsonl, csv or sql)");
}

// A file name as DOS compares it: without regard to letter case.
std::string DosName(const std::filesystem::path& name) {
  std::string spelled;
  return EngineUpperCase(Utf8ToCp866(name.string(), spelled) ? spelled : name.string());
}

// Whether the output would overwrite one of the table's own files, or stand beside them as
// one of them in another letter case: a DOS program would take it for that file.
bool IsTableFile(FileSystem& fs, const std::string& output, const std::string& table) {
  const std::string dbf = xbase::WithDefaultExtension(table, ".DBF");
  std::error_code ignored;
  for (const std::string& file :
       {dbf, StructuralIndexPath(fs, table), SiblingFilePath(fs, dbf, ".FPT"),
        SiblingFilePath(fs, dbf, ".DBT")}) {
    if (std::filesystem::equivalent(output, file, ignored)) return true;
  }
  const std::filesystem::path out(output);
  const std::filesystem::path own(dbf);
  if (!std::filesystem::equivalent(out.parent_path().empty() ? "." : out.parent_path(),
                                   own.parent_path().empty() ? "." : own.parent_path(), ignored)) {
    return false;
  }
  const std::string stem = DosName(own.stem());
  for (const char* extension : {".DBF", ".CDX", ".FPT", ".DBT"}) {
    if (DosName(out.filename()) == stem + extension) return true;
  }
  return false;
}

// The rows of one batch in the output format, on the thread that typed them, put out on
// the writing thread.
class FormattedRows final : public RowBlock {
 public:
  FormattedRows(const TableRows& rows, ExportFormat format, SqlChoices sql, ToolOutput& out)
      : out_(out),
        writer_(MakeRowWriter(format, rows.name(), rows.columns(), formatted_, sql)),
        path_(rows.table().path()) {}

  void Take(std::vector<TypedValue>& row, std::uint32_t record,
            std::vector<Status>& lines) override {
    if (writer_->Row(row) > 0) {
      lines.push_back(Status::Fault(path_, "record " + std::to_string(record) +
                                               ": a NUL character in a text is written as "
                                               "U+2400 (PostgreSQL texts cannot hold NUL)"));
    }
  }

  void Deliver() override { out_.Put(formatted_); }

 private:
  ToolOutput& out_;
  ToolOutput formatted_;
  std::unique_ptr<RowWriter> writer_;
  const std::string& path_;
};

// Every row written out; the exit status, after the error lines.
int Export(TableRows& rows, ExportFormat format, SqlChoices sql, ToolOutput& out) {
  std::unique_ptr<RowWriter> writer = MakeRowWriter(format, rows.name(), rows.columns(), out, sql);
  writer->Begin();
  const Status piped =
      PipeRowBlocks(rows, [&] { return std::make_unique<FormattedRows>(rows, format, sql, out); });
  if (!piped.ok()) return Fail("export", piped);
  if (rows.failed()) return kToolFileError;
  writer->End();
  return kToolOk;
}

int RunExport(FileSystem& fs, const CommandLine& line) {
  const Result<ExportFormat> format = ChooseFormat(line);
  if (!format.ok()) return BadUsage(kExportCommand, format.status().message());
  const std::string& table = line.operands[0];
  RowOptions options;
  if (line.Has("--fields")) options.fields = SplitFields(line.Value("--fields"));
  options.deleted = line.Has("--deleted");
  options.tag = line.Value("--tag");
  options.raw_memos = line.Has("--raw-memos");
  options.encoding = line.Value("--encoding");
  options.all_records = line.Has("--all-records");
  const std::string output = line.Value("--output");
  if (line.Has("--output") && (output.empty() || output == "-")) {
    return BadUsage(kExportCommand, "--output needs a file name");
  }
  if (!output.empty() && IsTableFile(fs, output, table)) {
    return Fail("export", Status::Fault(output, "is one of the table's own files"));
  }
  Result<std::unique_ptr<TableRows>> rows = TableRows::Open(fs, "export", table, options);
  if (!rows.ok()) return Fail("export", rows.status());
  const bool sql = *format == ExportFormat::kSql || *format == ExportFormat::kPostgresql;
  if (sql && (*rows)->columns().empty()) {
    return Fail("export", Status::Fault((*rows)->table().path(),
                                        "has no fields, and an SQL table needs a column"));
  }
  Result<std::unique_ptr<OutputFile>> file = OutputFile::Open(fs, output);
  if (!file.ok()) return Fail("export", file.status());
  // Standard output is already in the set asked for; a file is UTF-8 unless one was asked.
  if (const console::Charset* asked = AskedCharset(); asked && !output.empty()) {
    (*file)->TranslateTo(*asked);
  }
  ToolOutput out(**file);
  const int exported =
      Export(**rows, *format, {line.Has("--keep-case"), line.Has("--append")}, out);
  if (Status written = out.Finish(); !written.ok()) return Fail("export", written);
  if (exported != kToolOk) return exported;  // a file written under a draft name is deleted
  if (Status committed = (*file)->Commit(); !committed.ok()) return Fail("export", committed);
  if ((*rows)->faults() > 0) {
    const std::size_t faults = (*rows)->faults();
    return Fail("export", Status::Fault((*rows)->table().path(),
                                        std::to_string(faults) +
                                            (faults == 1 ? " value was not clean"
                                                         : " values were not clean") +
                                            ", see above"));
  }
  return (*rows)->table_faults() > 0 ? kToolFault : kToolOk;
}

}  // namespace

const Command kExportCommand = {
    .name = "export",
    .arguments = "TABLE [--format jsonl|csv|sql] [-o FILE] [OPTIONS]",
    .summary = "write a table's records as typed values, memos as text",
    .help = kExportHelp,
    .options = kExportOptions,
    .operands = {.fewest = 1,
                 .most = 1,
                 .too_few = "no table named",
                 .too_many = "one table at a time"},
    .run = RunExport,
};

}  // namespace dorva::tool
