#include "tool/archive_full_text.h"

#include <cerrno>

#include "tool/archive_sink.h"
#include "tool/archive_tokenizer.h"

namespace dorva::tool {

namespace {

// External content: the texts are the messages' own, the index holds only their words.
constexpr char kFullTextTable[] =
    "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, sender, text, content='messages', "
    "content_rowid='id', tokenize='unicode61')";
// Terms gathered in 8 MiB before they are written (fewer, larger segments), and merged 8
// segments at a time: a third less time than the defaults for long texts.
constexpr const char* kFullTextSettings[] = {
    "INSERT INTO messages_fts (messages_fts, rank) VALUES ('hashsize', 8388608)",
    "INSERT INTO messages_fts (messages_fts, rank) VALUES ('automerge', 8)",
};
constexpr char kFullTextInsert[] =
    "INSERT INTO messages_fts (rowid, subject, sender, text) VALUES (?, ?, ?, ?)";
// The tables that hold an index of external content, its settings among them.
constexpr const char* kIndexTables[] = {"messages_fts_data", "messages_fts_idx",
                                        "messages_fts_docsize", "messages_fts_config"};

// Rows a batch holds and the batches in flight: enough that neither thread waits on the
// other for long.
constexpr std::size_t kBatchRows = 32;
constexpr std::size_t kBatches = 4;
// A text keeps its room for the next row up to this size; a longer one's is given back.
constexpr std::size_t kKeptRoom = 16 * 1024;

Status RunOn(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace

Status MakeFullTextTable(sqlite3* db) {
  if (Status made = RunOn(db, kFullTextTable); !made.ok()) return made;
  for (const char* setting : kFullTextSettings) {
    if (Status set = RunOn(db, setting); !set.ok()) return set;
  }
  return {};
}

FullTextIndex::~FullTextIndex() {
  if (thread_.joinable()) {
    Batch* stop = filling_ != nullptr ? filling_ : TakeEmpty();
    stop->count = 0;
    stop->kind = Batch::Kind::kStop;
    Send(stop);
    thread_.join();
  }
  Close();
  if (!moved_) IgnoreResult(fs_.Delete(path_), "words no archive took are no one's");
}

void FullTextIndex::Close() {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Status FullTextIndex::Run(const char* sql) { return RunOn(db_, sql); }

Status FullTextIndex::Begin() {
  // Words left by a run that was stopped are no one's: their database is made afresh.
  if (Status gone = fs_.Delete(path_); !gone.ok() && gone.os_error() != ENOENT) return gone;
  OpenedFile fresh = fs_.CreateFresh(path_);
  if (!fresh.ok()) return fresh.status();
  fresh->reset();
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db_));
  }
  // The splitter takes SQLite's own unicode61 before the index's tokenizer takes its name.
  Result<std::unique_ptr<WordSplitter>> splitter = WordSplitter::Make(db_);
  if (!splitter.ok()) return splitter.status();
  splitter_ = std::move(*splitter);
  if (Status used = UseSplitWords(db_, indexed_); !used.ok()) return used;
  // Nobody else reads the words, and they are copied into the archive before it is synced.
  for (const char* setting :
       {"PRAGMA page_size = 16384", "PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF",
        "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA encoding = 'UTF-8'", "BEGIN"}) {
    if (Status run = Run(setting); !run.ok()) return run;
  }
  if (Status made = MakeFullTextTable(db_); !made.ok()) return made;
  if (sqlite3_prepare_v2(db_, kFullTextInsert, -1, &insert_, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db_));
  }
  batches_.resize(kBatches);
  for (Batch& batch : batches_) {
    batch.rows.resize(kBatchRows);
    empty_.push_back(&batch);
  }
  thread_ = std::thread([this] { IndexBatches(); });
  return {};
}

Status FullTextIndex::Known() {
  std::lock_guard lock(mutex_);
  return failure_;
}

FullTextIndex::Batch* FullTextIndex::TakeEmpty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !empty_.empty(); });
  Batch* batch = empty_.front();
  empty_.pop_front();
  return batch;
}

void FullTextIndex::Send(Batch* batch) {
  {
    std::lock_guard lock(mutex_);
    full_.push_back(batch);
  }
  changed_.notify_all();
}

Status FullTextIndex::Add(std::int64_t id, const std::string* subject, const std::string* sender,
                          const std::string* text) {
  if (taken_back_) return Known();  // the index is made afresh
  if (filling_ == nullptr) filling_ = TakeEmpty();
  Row& row = filling_->rows[filling_->count++];
  row.id = id;
  const std::string* texts[SplitRow::kTexts] = {subject, sender, text};
  bool split = true;
  for (int i = 0; i < SplitRow::kTexts; ++i) {
    row.words[i].Clear();
    if (texts[i] == nullptr) {
      row.texts[i].reset();
      continue;
    }
    if (row.texts[i]) {
      row.texts[i]->assign(*texts[i]);
    } else {
      row.texts[i].emplace(*texts[i]);
    }
    split = split && splitter_->Split(*row.texts[i], row.words[i]);
  }
  if (filling_->count == kBatchRows) {
    Send(filling_);
    filling_ = nullptr;
  }
  if (!split) return DatabaseError("SQLite's unicode61 could not split a text into words");
  return Known();
}

Status FullTextIndex::SendFinish() {
  if (filling_ != nullptr) Send(filling_);
  filling_ = nullptr;
  Batch* finish = TakeEmpty();
  finish->kind = Batch::Kind::kFinish;
  Send(finish);
  return Known();
}

void FullTextIndex::IndexBatches() {
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !full_.empty(); });
      batch = full_.front();
      full_.pop_front();
    }
    const Batch::Kind kind = batch->kind;
    // After a failure the batches only come back, for the archive to hear of it.
    const Status indexed =
        Known().ok() || kind == Batch::Kind::kStop ? IndexBatch(*batch) : Status{};
    for (std::size_t i = 0; i < batch->count; ++i) {
      Row& row = batch->rows[i];
      for (int t = 0; t < SplitRow::kTexts; ++t) {
        if (row.texts[t] && row.texts[t]->capacity() > kKeptRoom) row.texts[t].reset();
        row.words[t].GiveBackRoom(2 * kKeptRoom);
      }
    }
    batch->kind = Batch::Kind::kRows;
    batch->count = 0;
    {
      std::lock_guard lock(mutex_);
      if (failure_.ok()) failure_ = indexed;
      empty_.push_back(batch);
    }
    changed_.notify_all();
    if (kind == Batch::Kind::kFinish || kind == Batch::Kind::kStop) return;
  }
}

Status FullTextIndex::IndexBatch(Batch& batch) {
  switch (batch.kind) {
    case Batch::Kind::kRows:
      break;
    case Batch::Kind::kFinish: {
      Status committed = Run("COMMIT");
      Close();
      return committed;
    }
    case Batch::Kind::kStop:
      Close();
      return {};
  }
  for (std::size_t i = 0; i < batch.count; ++i) {
    const Row& row = batch.rows[i];
    sqlite3_bind_int64(insert_, 1, row.id);
    for (int t = 0; t < SplitRow::kTexts; ++t) {
      const std::optional<std::string>& text = row.texts[t];
      indexed_.texts[t] = text ? &*text : nullptr;
      indexed_.words[t] = &row.words[t];
      if (text) {
        sqlite3_bind_text64(insert_, t + 2, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        sqlite3_bind_null(insert_, t + 2);
      }
    }
    const int stepped = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    indexed_ = {};
    if (stepped != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(db_));
  }
  return {};
}

Status FullTextIndex::CopyInto(sqlite3* archive) {
  sqlite3_stmt* attach = nullptr;
  if (sqlite3_prepare_v2(archive, "ATTACH ?1 AS words", -1, &attach, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(archive));
  }
  sqlite3_bind_text64(attach, 1, path_.data(), path_.size(), SQLITE_STATIC, SQLITE_UTF8);
  const int attached = sqlite3_step(attach);
  sqlite3_finalize(attach);
  if (attached != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(archive));
  std::string copy = "BEGIN;";
  for (const char* table : kIndexTables) {
    const std::string name = table;
    copy += "DELETE FROM main." + name + "; INSERT INTO main." + name + " SELECT * FROM words." +
            name + ";";
  }
  return RunOn(archive, copy + "COMMIT; DETACH words");
}

Status FullTextIndex::MoveInto(sqlite3* archive) {
  if (Status finished = SendFinish(); !finished.ok()) return finished;
  thread_.join();
  if (Status known = Known(); !known.ok()) return known;
  const Status moved =
      taken_back_ ? RunOn(archive,
                          "BEGIN; INSERT INTO messages_fts (messages_fts) VALUES ('rebuild'); "
                          "COMMIT")
                  : CopyInto(archive);
  if (!moved.ok()) return moved;
  if (Status gone = fs_.Delete(path_); !gone.ok()) return gone;
  moved_ = true;
  return {};
}

}  // namespace dorva::tool
