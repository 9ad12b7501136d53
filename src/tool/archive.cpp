// dorva-tool archive: a whole installation, its areas and every message base they name, in
// one database that can be searched: a SQLite file, or a schema of a PostgreSQL database.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/terminal_size.h"
#include "platform/console/worker_threads.h"
#include "tool/archiver.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/error_line.h"

namespace dorva::tool {

namespace {

constexpr char kArchiveHelp[] =
    "Usage: dorva-tool archive INSTALLDIR (-o FILE | --postgresql CONNINFO [--schema NAME])\n"
    "                          [--jobs N]\n"
    "Reads READER.INI in INSTALLDIR as the converter does, then the areas table and every\n"
    "message base it names, before or after the conversion, into one database: the tables\n"
    "source, areas and messages, each message's text exploded and repaired as the converter\n"
    "repairs it, a full-text index over subject, sender and text, and an index on (area,\n"
    "date). A damaged memo is given as its stored bytes in base64, its flag set, with a\n"
    "warning; a base named but absent, or a table that cannot be read, is a warning too, and\n"
    "the rest is archived (exit status 1).\n\n"
    "  -o, --output FILE      a SQLite database, written under FILE.part (its full-text\n"
    "                         index under FILE.words-1.part and so on meanwhile) and\n"
    "                         renamed to FILE once whole, replacing an older archive\n"
    "  --postgresql CONNINFO  the PostgreSQL database CONNINFO names (as libpq reads it),\n"
    "                         written in one transaction\n"
    "  --schema NAME          with --postgresql, the schema of the tables (dorva); a rerun\n"
    "                         replaces its tables\n"
    "  --jobs N               the threads that explode the memos, and those that file the\n"
    "                         words of a SQLite archive (as many as pay)\n";

constexpr OptionSpec kArchiveOptions[] = {
    {"-o", "--output", true},
    {"", "--postgresql", true},
    {"", "--schema", true},
    {"", "--jobs", true},
};

constexpr unsigned kMostJobs = 64;

// The installation directory as a whole native path, without "." and ".." levels.
std::string WholePath(FileSystem& fs, const std::string& directory) {
  std::string path = std::filesystem::path(fs.Expand(directory)).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<unsigned> ReadJobs(const std::string& word) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), jobs);
  if (error != std::errc() || end != word.data() + word.size() || jobs == 0 || jobs > kMostJobs) {
    return std::nullopt;
  }
  return jobs;
}

// What the command line asks for.
struct ArchiveRequest {
  std::string directory;
  std::string output;    // a SQLite file, or empty
  std::string conninfo;  // with an empty output: a PostgreSQL database
  std::string schema;
  unsigned jobs = 0;
};

// The request the options make; the usage mistake otherwise.
Result<ArchiveRequest> ReadRequest(const CommandLine& line) {
  ArchiveRequest request{line.operands[0], line.Value("--output"), line.Value("--postgresql"),
                         line.Has("--schema") ? line.Value("--schema") : "dorva"};
  const bool sqlite = line.Has("--output");
  std::optional<unsigned> jobs = 0u;
  if (line.Has("--jobs")) jobs = ReadJobs(line.Value("--jobs"));
  std::string complaint;
  if (sqlite == line.Has("--postgresql")) {
    complaint = "-o FILE or --postgresql CONNINFO, one of them";
  } else if (sqlite && line.Has("--schema")) {
    complaint = "--schema goes with --postgresql";
  } else if (sqlite && (request.output.empty() || request.output == "-")) {
    complaint = "--output needs a file name";
  } else if (request.schema.empty()) {
    complaint = "--schema needs a name";
  } else if (!jobs) {
    complaint = "--jobs takes a number from 1 to 64";
  } else {
    request.jobs = *jobs;
    return request;
  }
  return Status::Fault({}, complaint);
}

// The threads that file the words of a SQLite archive: as many as asked for, else one a
// processor beside the one that writes the rows, and two at least: the writer's share is
// small, so two beat one even where there are only two processors.
unsigned IndexThreads(unsigned jobs) {
  const int asked = jobs != 0 ? static_cast<int>(jobs) : console::UsableProcessors() - 1;
  return static_cast<unsigned>(std::max(2, asked));
}

// Two threads exploding the memos keep a SQLite archive's one writer of rows busy; more take
// processors from those that file the words.
constexpr unsigned kSqliteTypers = 2;

int RunArchive(FileSystem& fs, const CommandLine& line) {
  const Result<ArchiveRequest> request = ReadRequest(line);
  if (!request.ok()) return BadUsage(kArchiveCommand, request.status().message());
  if (!fs.IsDirectory(request->directory)) {
    const int error = fs.Exists(request->directory) ? ENOTDIR : ENOENT;
    return Fail("archive", Status::OsError(error, request->directory));
  }
  InstallationReader installation(fs, WholePath(fs, request->directory));
  std::unique_ptr<ArchiveSink> sink =
      request->output.empty() ? MakePostgresqlArchive(request->conninfo, request->schema)
                              : MakeSqliteArchive(fs, request->output, IndexThreads(request->jobs));
  ArchiveProgress progress(console::IsTerminal(2));
  const bool sqlite = !request->output.empty();
  Archiver archiver(fs, installation, *sink, progress,
                    sqlite && request->jobs == 0 ? kSqliteTypers : request->jobs);
  return archiver.Run(request->output);
}

}  // namespace

const Command kArchiveCommand = {
    .name = "archive",
    .arguments = "INSTALLDIR (-o FILE | --postgresql CONNINFO) [OPTIONS]",
    .summary = "write a whole installation into one searchable SQLite or PostgreSQL database",
    .help = kArchiveHelp,
    .options = kArchiveOptions,
    .operands = {.fewest = 1,
                 .most = 1,
                 .too_few = "no installation directory named",
                 .too_many = "one installation at a time"},
    .run = RunArchive,
};

}  // namespace dorva::tool
