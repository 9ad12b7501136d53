// The full-text index of a SQLite archive, made on a thread and a connection of its own while
// the rows go into the archive: its words go into a database of their own beside the
// archive's draft, whose index tables are copied into the archive once every row is in. The
// texts go over in batches of copies, a few at a time, so that the memory it holds stays
// that of a few batches.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"

namespace dorva::tool {

// The index's table, made empty in `db`: the archive's own, and the one the words go into.
Status MakeFullTextTable(sqlite3* db);

class FullTextIndex {
 public:
  FullTextIndex(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  FullTextIndex(const FullTextIndex&) = delete;
  FullTextIndex& operator=(const FullTextIndex&) = delete;
  // Stops the thread, and deletes the words' database unless they were moved.
  ~FullTextIndex();

  // The words' database made afresh at the path, and its thread started.
  Status Begin();
  // Returns with copies of a message's texts (null where absent) waiting to be indexed under
  // `id`; the failure of the words' database, once it is known.
  Status Add(std::int64_t id, const std::string* subject, const std::string* sender,
             const std::string* text);
  // The words added between the two are kept, or taken back with `keep` false.
  Status BeginGroup() { return Mark(Batch::Kind::kBeginGroup); }
  Status EndGroup(bool keep) { return Mark(keep ? Batch::Kind::kKeep : Batch::Kind::kDrop); }
  // Once every word is in, the index's tables copied into those MakeFullTextTable made in
  // `archive`, outside any transaction of it; the words' database deleted.
  Status MoveInto(sqlite3* archive);

 private:
  struct Row {
    std::int64_t id = 0;
    std::optional<std::string> texts[3];  // subject, sender, text
  };
  struct Batch {
    // kFinish commits the words, kStop leaves them.
    enum class Kind { kRows, kBeginGroup, kKeep, kDrop, kFinish, kStop } kind = Kind::kRows;
    std::vector<Row> rows;
    std::size_t count = 0;
  };

  Status Mark(Batch::Kind kind);
  void Send(Batch* batch);
  Batch* TakeEmpty();
  Status Known();
  void IndexBatches();
  Status IndexBatch(Batch& batch);
  Status Run(const char* sql);
  void Close();

  FileSystem& fs_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<Batch> batches_;
  Batch* filling_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> empty_;
  std::deque<Batch*> full_;
  Status failure_;  // of the words' database, under the mutex
  std::thread thread_;
  bool moved_ = false;
};

}  // namespace dorva::tool
