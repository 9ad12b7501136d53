#include "tool/archive_full_text.h"

#include <algorithm>
#include <cerrno>

#include "platform/console/worker_threads.h"
#include "tool/archive_index_join.h"
#include "tool/archive_sqlite_run.h"

namespace dorva::tool {
namespace {

// External content: the texts are the messages' own, the index holds only their words.
constexpr char kFullTextTable[] =
    "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, sender, text, content='messages', "
    "content_rowid='id', tokenize='unicode61')";
// Terms gathered in 1 MiB before they are written (each filing thread holds its own), and
// merged 8 segments at a time.
constexpr const char* kFullTextSettings[] = {
    "INSERT INTO messages_fts (messages_fts, rank) VALUES ('hashsize', 1048576)",
    "INSERT INTO messages_fts (messages_fts, rank) VALUES ('automerge', 8)",
};

// Rows a batch holds and the batches in flight a thread: enough that no thread waits on
// another for long.
constexpr std::size_t kBatchRows = 16;
constexpr std::size_t kBatchesEach = 2;
// A text keeps its room for the next row up to this size; a longer one's is given back.
constexpr std::size_t kKeptRoom = 16 * 1024;

}  // namespace

Status MakeFullTextTable(sqlite3* db) {
  if (Status made = RunSql(db, kFullTextTable); !made.ok()) return made;
  for (const char* setting : kFullTextSettings) {
    if (Status set = RunSql(db, setting); !set.ok()) return set;
  }
  return {};
}

FullTextIndex::FullTextIndex(FileSystem& fs, std::string stem, unsigned threads)
    : fs_(fs), stem_(std::move(stem)) {
  const unsigned count = KnowsIndexLayout() ? std::clamp(threads, 1u, kMostThreads) : 1u;
  for (unsigned n = 1; n <= count; ++n) {
    databases_.push_back(std::make_unique<WordsDatabase>(fs_, PathOf(n)));
  }
}

FullTextIndex::~FullTextIndex() {
  Tell(Ending::kStop);
  Join();
  IgnoreResult(DeleteDatabases(), "words no archive took are no one's");
}

std::string FullTextIndex::PathOf(unsigned number) const {
  return stem_ + "-" + std::to_string(number) + ".part";
}

Status FullTextIndex::Begin() {
  // Databases of more threads than this run's, left by a run that was stopped, are no one's.
  for (auto n = static_cast<unsigned>(databases_.size()) + 1; n <= kMostThreads; ++n) {
    if (Status gone = fs_.Delete(PathOf(n)); !gone.ok() && gone.os_error() != ENOENT) return gone;
  }
  for (std::unique_ptr<WordsDatabase>& words : databases_) {
    if (Status opened = words->Open(); !opened.ok()) return opened;
  }
  batches_.resize(kBatchesEach * databases_.size() + 1);
  for (Batch& batch : batches_) {
    batch.rows.resize(kBatchRows);
    empty_.push_back(&batch);
  }
  for (std::unique_ptr<WordsDatabase>& words : databases_) {
    threads_.push_back(console::StartWorkerThread([this, &words = *words] { FileBatches(words); }));
  }
  return {};
}

Status FullTextIndex::Known() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void FullTextIndex::Heard(const Status& status) {
  std::lock_guard lock(mutex_);
  if (failure_.ok()) failure_ = status;
}

FullTextIndex::Batch* FullTextIndex::TakeEmpty() {
  std::unique_lock lock(mutex_);
  emptied_.wait(lock, [this] { return !empty_.empty(); });
  Batch* batch = empty_.front();
  empty_.pop_front();
  return batch;
}

void FullTextIndex::Send(Batch* batch) {
  {
    std::lock_guard lock(mutex_);
    full_.push_back(batch);
  }
  filled_.notify_one();
}

void FullTextIndex::Tell(Ending ending) {
  {
    std::lock_guard lock(mutex_);
    if (ending == Ending::kStop || ending_ == Ending::kNone) ending_ = ending;
  }
  filled_.notify_all();
}

void FullTextIndex::Join() {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

Status FullTextIndex::Add(std::int64_t id, const std::string* subject, const std::string* sender,
                          const std::string* text) {
  if (taken_back_) return Known();  // the index is made afresh
  if (filling_ == nullptr) filling_ = TakeEmpty();
  WordsRow& row = filling_->rows[filling_->count++];
  row.id = id;
  const std::string* texts[WordsRow::kTexts] = {subject, sender, text};
  for (int i = 0; i < WordsRow::kTexts; ++i) {
    if (texts[i] == nullptr) {
      row.texts[i].reset();
    } else if (row.texts[i]) {
      row.texts[i]->assign(*texts[i]);
    } else {
      row.texts[i].emplace(*texts[i]);
    }
  }
  if (filling_->count == kBatchRows) {
    Send(filling_);
    filling_ = nullptr;
  }
  return Known();
}

void FullTextIndex::FileBatches(WordsDatabase& words) {
  bool finish = false;
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [this] { return !full_.empty() || ending_ != Ending::kNone; });
      if (ending_ == Ending::kStop || full_.empty()) {
        finish = ending_ == Ending::kFinish;
        break;
      }
      batch = full_.front();
      full_.pop_front();
    }
    // After a failure the batches only come back, for the archive to hear of it.
    Status filed = Known();
    for (std::size_t i = 0; i < batch->count && filed.ok(); ++i) {
      filed = words.Index(batch->rows[i]);
    }
    for (std::size_t i = 0; i < batch->count; ++i) {
      for (std::optional<std::string>& text : batch->rows[i].texts) {
        if (text && text->capacity() > kKeptRoom) text.reset();
      }
    }
    batch->count = 0;
    {
      std::lock_guard lock(mutex_);
      if (failure_.ok()) failure_ = filed;
      empty_.push_back(batch);
    }
    emptied_.notify_one();
  }
  if (finish && Known().ok()) {
    Heard(words.Finish(databases_.size() > 1));  // one database is copied as it is
  } else {
    words.Close();
  }
}

Status FullTextIndex::DeleteDatabases() {
  Status deleted;
  for (std::unique_ptr<WordsDatabase>& words : databases_) {
    const std::string path = words->path();
    words.reset();
    if (Status gone = fs_.Delete(path); deleted.ok()) deleted = gone;
  }
  databases_.clear();
  return deleted;
}

void FullTextIndex::EndFiling() {
  if (filling_ != nullptr) Send(filling_);
  filling_ = nullptr;
  Tell(Ending::kFinish);
}

Status FullTextIndex::MoveInto(sqlite3* archive, const std::function<void()>& copied) {
  EndFiling();
  Join();
  if (Status known = Known(); !known.ok()) return known;
  std::vector<std::string> paths;
  for (const std::unique_ptr<WordsDatabase>& words : databases_) paths.push_back(words->path());
  const Status moved =
      taken_back_ ? RunSql(archive,
                           "BEGIN; INSERT INTO messages_fts (messages_fts) VALUES ('rebuild'); "
                           "COMMIT")
                  : JoinWordIndexes(archive, paths, copied);
  if (!moved.ok()) return moved;
  return DeleteDatabases();
}

}  // namespace dorva::tool
