// Where an archive is written: a SQLite database file, or a schema of a PostgreSQL
// database. The rows come table by table (the source row, the areas, then the messages base
// by base), each base as a group that is kept or taken back whole. Nothing of a run is seen
// until Finish succeeds: a sink dropped before then leaves what was there before.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "tool/archive_schema.h"

namespace dorva::tool {

class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // The tables made, empty.
  virtual Status Begin() = 0;
  // A row of `table`; the NUL characters of its texts that were written as U+2400, where the
  // database's texts cannot hold NUL. A failure stays, and every later call gives it again.
  virtual Result<int> Add(const ArchiveTable& table, const ArchiveRow& row) = 0;
  // The rows added between the two calls are kept, or taken back with `keep` false.
  virtual Status BeginGroup() = 0;
  virtual Status EndGroup(bool keep) = 0;
  // The indexes built, the archive durable and in its place.
  virtual Status Finish() = 0;
  // The archive as an error line names it: its file, or the PostgreSQL schema.
  virtual std::string Name() const = 0;
};

// A failure a database reports, in its own words, on one line.
inline Status DatabaseError(std::string_view message) {
  std::string line;
  for (char c : message) {
    const bool blank = c == '\n' || c == '\t' || c == ' ';
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line += blank ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return Status::Engine(0, 0, std::move(line));
}

// A SQLite database at `target` (a link there is written through), made under the name
// `target`.part beside it, synced and renamed into place through `fs`, replacing what was
// there; its full-text index filed on `index_threads` threads.
std::unique_ptr<ArchiveSink> MakeSqliteArchive(FileSystem& fs, std::string target,
                                               unsigned index_threads);

// The tables of `schema` in the PostgreSQL database `conninfo` names, replaced in one
// transaction.
std::unique_ptr<ArchiveSink> MakePostgresqlArchive(std::string conninfo, std::string schema);

}  // namespace dorva::tool
