// The full-text index of a SQLite archive, made on threads and connections of their own while
// the rows go into the archive: the texts go over in batches of copies, a few at a time, to
// whichever thread is free, which splits them into words and files them into a database of
// its own beside the archive's draft; once every row is in, the databases' indexes are
// joined into the archive's. The memory it holds stays that of a few batches a thread.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "tool/archive_words_database.h"

namespace dorva::tool {

// The index's table, made empty in `db`: the archive's own, and the ones the words go into.
Status MakeFullTextTable(sqlite3* db);

class FullTextIndex {
 public:
  // The words' databases are `stem`-1.part, `stem`-2.part and so on, one a thread; as many
  // threads as asked for, up to kMostThreads, where SQLite's index can be joined, else one.
  static constexpr unsigned kMostThreads = 8;
  FullTextIndex(FileSystem& fs, std::string stem, unsigned threads);
  FullTextIndex(const FullTextIndex&) = delete;
  FullTextIndex& operator=(const FullTextIndex&) = delete;
  // Stops the threads, and deletes the words' databases.
  ~FullTextIndex();

  // The words' databases made afresh (and any a stopped run left removed), their threads
  // started.
  Status Begin();
  // Returns with copies of a message's texts (null where absent) waiting to be indexed under
  // `id`; the failure of a words' database, once it is known.
  Status Add(std::int64_t id, const std::string* subject, const std::string* sender,
             const std::string* text);
  // The words of a base taken back are taken out too: the index is then made afresh from
  // the archive's rows, by SQLite's own tokenizer, once they are all in.
  void TakeBack() { taken_back_ = true; }
  // Sends the last rows and has the threads finish: they merge and commit their words while
  // the archive ends its own work.
  void EndFiling();
  // Once every word is in, the index put into the tables MakeFullTextTable made in `archive`,
  // outside any transaction of it, `copied` called after each words' database's share; the
  // words' databases deleted.
  Status MoveInto(sqlite3* archive, const std::function<void()>& copied);

 private:
  struct Batch {
    std::vector<WordsRow> rows;
    std::size_t count = 0;
  };
  // How the threads end: with every batch sent filed and committed, or at once.
  enum class Ending { kNone, kFinish, kStop };

  std::string PathOf(unsigned number) const;
  void Send(Batch* batch);
  Batch* TakeEmpty();
  Status Known();
  void Heard(const Status& status);
  void Tell(Ending ending);
  void Join();
  void FileBatches(WordsDatabase& words);
  Status DeleteDatabases();

  FileSystem& fs_;
  std::string stem_;
  std::vector<std::unique_ptr<WordsDatabase>> databases_;
  std::vector<std::thread> threads_;
  std::vector<Batch> batches_;
  Batch* filling_ = nullptr;
  std::mutex mutex_;
  std::condition_variable emptied_;  // the adding thread waits for an empty batch
  std::condition_variable filled_;   // the filing threads wait for a full one or the end
  std::deque<Batch*> empty_;
  std::deque<Batch*> full_;
  Ending ending_ = Ending::kNone;
  Status failure_;  // of a words' database, under the mutex
  bool taken_back_ = false;
};

}  // namespace dorva::tool
