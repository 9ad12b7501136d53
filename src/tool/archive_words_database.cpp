#include "tool/archive_words_database.h"

#include <cerrno>

#include "tool/archive_full_text.h"
#include "tool/archive_sink.h"
#include "tool/archive_sqlite_run.h"
#include "tool/archive_tokenizer.h"

namespace dorva::tool {

namespace {

constexpr char kFullTextInsert[] =
    "INSERT INTO messages_fts (rowid, subject, sender, text) VALUES (?, ?, ?, ?)";

}  // namespace

Status WordsDatabase::Open() {
  // Words left by a run that was stopped are no one's: their database is made afresh.
  if (Status gone = fs_.Delete(path_); !gone.ok() && gone.os_error() != ENOENT) return gone;
  OpenedFile fresh = fs_.CreateFresh(path_);
  if (!fresh.ok()) return fresh.status();
  fresh->reset();
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db_));
  }
  if (Status used = UseTableTokenizer(db_); !used.ok()) return used;
  // Nobody else reads the words, and they are copied into the archive before it is synced.
  for (const char* setting :
       {"PRAGMA page_size = 16384", "PRAGMA cache_size = -512", "PRAGMA journal_mode = OFF",
        "PRAGMA synchronous = OFF", "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA encoding = 'UTF-8'",
        "BEGIN"}) {
    if (Status run = RunSql(db_, setting); !run.ok()) return run;
  }
  if (Status made = MakeFullTextTable(db_); !made.ok()) return made;
  if (sqlite3_prepare_v2(db_, kFullTextInsert, -1, &insert_, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db_));
  }
  return {};
}

Status WordsDatabase::Index(const WordsRow& row) {
  sqlite3_bind_int64(insert_, 1, row.id);
  for (int t = 0; t < WordsRow::kTexts; ++t) {
    if (const std::optional<std::string>& text = row.texts[t]) {
      sqlite3_bind_text64(insert_, t + 2, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      sqlite3_bind_null(insert_, t + 2);
    }
  }
  const int stepped = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  if (stepped != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(db_));
  return {};
}

Status WordsDatabase::Finish(bool merge_segments) {
  Status finished = merge_segments
                        ? RunSql(db_, "INSERT INTO messages_fts (messages_fts) VALUES ('optimize')")
                        : Status{};
  if (finished.ok()) finished = RunSql(db_, "COMMIT");
  Close();
  return finished;
}

void WordsDatabase::Close() {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace dorva::tool
