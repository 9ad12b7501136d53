// One database of a SQLite archive's words beside its draft, filled on one thread: the texts
// of the rows it is given are split into words there, by the archive's own splitter, and
// filed into a full-text table like the archive's, whose segments are merged into one when it
// is finished.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/status.h"
#include "platform/files/file_system.h"

namespace dorva::tool {

// A row's texts to be indexed under its id; a text not there is null.
struct WordsRow {
  std::int64_t id = 0;
  static constexpr int kTexts = 3;
  std::optional<std::string> texts[kTexts];  // subject, sender, text
};

class WordsDatabase {
 public:
  WordsDatabase(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  WordsDatabase(const WordsDatabase&) = delete;
  WordsDatabase& operator=(const WordsDatabase&) = delete;
  ~WordsDatabase() { Close(); }

  // Made afresh at its path, with the archive's full-text table in an open transaction.
  Status Open();
  Status Index(const WordsRow& row);
  // Committed, its segments merged into one first where asked (for joining with others'),
  // and the database closed.
  Status Finish(bool merge_segments);
  void Close();
  const std::string& path() const { return path_; }

 private:
  FileSystem& fs_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace dorva::tool
