// The full-text index of a SQLite archive, made on a thread and a connection of its own while
// the rows go into the archive: its words go into a database of their own beside the
// archive's draft, whose index tables are copied into the archive once every row is in. The
// texts are split into words on the thread that adds them, and go over with their words in
// batches of copies, a few at a time, so that the memory it holds stays that of a few
// batches.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "tool/archive_tokenizer.h"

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
  // The words of a base taken back are taken out too: the index is then made afresh from
  // the archive's rows, by SQLite's own tokenizer, once they are all in.
  void TakeBack() { taken_back_ = true; }
  // Once every word is in, the index's tables copied into those MakeFullTextTable made in
  // `archive` (or made afresh there), outside any transaction of it; the words' database
  // deleted.
  Status MoveInto(sqlite3* archive);

 private:
  struct Row {
    std::int64_t id = 0;
    std::optional<std::string> texts[SplitRow::kTexts];  // subject, sender, text
    SplitText words[SplitRow::kTexts];
  };
  struct Batch {
    // kFinish commits the words, kStop leaves them.
    enum class Kind { kRows, kFinish, kStop } kind = Kind::kRows;
    std::vector<Row> rows;
    std::size_t count = 0;
  };

  Status SendFinish();
  void Send(Batch* batch);
  Batch* TakeEmpty();
  Status Known();
  void IndexBatches();
  Status IndexBatch(Batch& batch);
  Status Run(const char* sql);
  Status CopyInto(sqlite3* archive);
  void Close();

  FileSystem& fs_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::unique_ptr<WordSplitter> splitter_;  // on the thread that adds the texts
  SplitRow indexed_;                        // the row the index is given, on its thread
  std::vector<Batch> batches_;
  Batch* filling_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> empty_;
  std::deque<Batch*> full_;
  Status failure_;  // of the words' database, under the mutex
  std::thread thread_;
  bool moved_ = false;
  bool taken_back_ = false;
};

}  // namespace dorva::tool
