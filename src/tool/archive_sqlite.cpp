// The archive as a SQLite database: one transaction on a draft file that nobody else reads,
// so the database keeps its journal in memory and syncs nothing until it is whole; then the
// draft is synced and renamed over the target. Every value is bound to a prepared statement.
// The full-text index is made beside it, on threads of its own, and joined in at the end.
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/files/posix_file_system.h"
#include "tool/archive_full_text.h"
#include "tool/archive_sink.h"
#include "tool/archive_sqlite_run.h"

namespace dorva::tool {

namespace {

const char* TypeName(SqlType type) {
  switch (type) {
    case SqlType::kInteger:
      return "INTEGER";
    case SqlType::kBoolean:
      return "BOOLEAN";
    case SqlType::kNumber:
      return "NUMERIC";
    case SqlType::kDate:
      return "DATE";
    case SqlType::kText:
      return "TEXT";
  }
  return "TEXT";
}

std::string CreateTable(const ArchiveTable& table) {
  std::string sql = "CREATE TABLE " + std::string(table.name) + " (";
  bool first = true;
  for (const ColumnSpec& column : ColumnSpecs(table)) {
    if (!first) sql += ", ";
    first = false;
    sql += "\"" + column.name + "\" " + TypeName(column.type);
    if (column.name == "id") sql += " PRIMARY KEY";
    if (column.required) sql += " NOT NULL";
  }
  return sql + ")";
}

std::string InsertInto(const ArchiveTable& table) {
  std::string names;
  std::string places;
  for (const ColumnSpec& column : ColumnSpecs(table)) {
    names += (names.empty() ? "\"" : ", \"") + column.name + "\"";
    places += places.empty() ? "?" : ", ?";
  }
  return "INSERT INTO " + std::string(table.name) + " (" + names + ") VALUES (" + places + ")";
}

constexpr std::uint64_t kWriteBackBytes = 8 << 20;
constexpr char kAreaDateIndex[] = "CREATE INDEX messages_area_date ON messages (area, date)";

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { Finalize(); }
  void Finalize() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
  sqlite3_stmt*& get() { return statement_; }
  sqlite3_stmt* operator*() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteArchive final : public ArchiveSink {
 public:
  SqliteArchive(FileSystem& fs, std::string target, unsigned index_threads)
      : fs_(fs),
        target_(FollowLinks(target)),
        draft_(target_ + ".part"),
        shown_name_(std::move(target)),
        words_(fs, target_ + ".words", index_threads) {}
  ~SqliteArchive() override {
    Close();
    if (!finished_) IgnoreResult(fs_.Delete(draft_), "a draft no run finished is no one's");
  }

  Status Begin() override;
  Result<int> Add(const ArchiveTable& table, const ArchiveRow& row) override;
  Status BeginGroup() override { return Run("SAVEPOINT base"); }
  Status EndGroup(bool keep) override {
    if (!keep && failure_.ok()) {
      failure_ = Run("ROLLBACK TO base");
      words_.TakeBack();
    }
    return Run("RELEASE base");
  }
  Status Finish() override;
  std::string Name() const override { return shown_name_; }

 private:
  struct Insert {
    Statement statement;
    std::vector<SqlType> types;
  };
  Status Run(const std::string& sql);
  Status Failed() { return failure_ = DatabaseError(sqlite3_errmsg(db_)); }
  // A failure of the words' database ends the run as the archive's own does.
  Status Sure(const Status& status) {
    if (failure_.ok()) failure_ = status;
    return failure_;
  }
  Status Prepare(const std::string& sql, Statement& statement);
  // The text bound, in UTF-8, for a value bound as text; null for others.
  const std::string* Bind(sqlite3_stmt* statement, int place, SqlType type, const TypedValue* value,
                          std::string& scratch);
  Status Step(sqlite3_stmt* statement);
  void Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  FileSystem& fs_;
  std::string target_;
  std::string draft_;
  std::string shown_name_;
  sqlite3* db_ = nullptr;
  std::map<std::string_view, Insert> inserts_;
  FullTextIndex words_;
  // The draft as a file of its own, handed to the disk every kWriteBackBytes of texts as they
  // are written, so that the sync that ends the archive has less left to wait for.
  std::unique_ptr<RandomAccessFile> draft_file_;
  std::uint64_t texts_unsent_ = 0;
  std::size_t id_ = 0, subject_ = 0, sender_ = 0, text_ = 0;  // places in a message row
  std::vector<std::string> scratch_;       // UTF-8 forms of the bound texts, while a row is bound
  std::vector<const std::string*> bound_;  // the texts bound, each column's
  Status failure_;
  bool finished_ = false;
};

Status SqliteArchive::Run(const std::string& sql) {
  if (!failure_.ok()) return failure_;
  return failure_ = RunSql(db_, sql);
}

Status SqliteArchive::Prepare(const std::string& sql, Statement& statement) {
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement.get(), nullptr) != SQLITE_OK) {
    return Failed();
  }
  return {};
}

Status SqliteArchive::Begin() {
  // A draft left by a run that was stopped is no one's: it is made afresh.
  if (Status gone = fs_.Delete(draft_); !gone.ok() && gone.os_error() != ENOENT) return gone;
  OpenedFile fresh = fs_.CreateFresh(draft_);
  if (!fresh.ok()) return fresh.status();
  draft_file_ = std::move(*fresh);
  if (sqlite3_open_v2(draft_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    return Failed();
  }
  // Nobody else reads the draft: its journal, there for a base to be taken back, is kept in
  // memory (it holds only the few pages a base changes that were there before it).
  for (const char* setting :
       {"PRAGMA page_size = 16384", "PRAGMA journal_mode = MEMORY", "PRAGMA synchronous = OFF",
        "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA encoding = 'UTF-8'", "BEGIN"}) {
    if (Status run = Run(setting); !run.ok()) return run;
  }
  for (const ArchiveTable* table : {&SourceTable(), &AreasTable(), &MessagesTable()}) {
    if (Status run = Run(CreateTable(*table)); !run.ok()) return run;
    Insert& insert = inserts_[table->name];
    if (Status prepared = Prepare(InsertInto(*table), insert.statement); !prepared.ok()) {
      return prepared;
    }
    for (const ColumnSpec& column : ColumnSpecs(*table)) insert.types.push_back(column.type);
  }
  if (Status made = Sure(MakeFullTextTable(db_)); !made.ok()) return made;
  const ArchiveTable& messages = MessagesTable();
  id_ = ColumnIndex(messages, "id");
  subject_ = ColumnIndex(messages, "subject");
  sender_ = ColumnIndex(messages, "sender");
  text_ = ColumnIndex(messages, "text");
  return Sure(words_.Begin());
}

const std::string* SqliteArchive::Bind(sqlite3_stmt* statement, int place, SqlType type,
                                       const TypedValue* value, std::string& scratch) {
  if (value == nullptr) {
    sqlite3_bind_null(statement, place);
    return nullptr;
  }
  switch (type) {
    case SqlType::kInteger:
      sqlite3_bind_int64(statement, place, std::strtoll(value->text.c_str(), nullptr, 10));
      return nullptr;
    case SqlType::kBoolean:
      sqlite3_bind_int(statement, place, value->text == "true" ? 1 : 0);
      return nullptr;
    default: {
      const std::string& text = Utf8Text(*value, scratch);
      sqlite3_bind_text64(statement, place, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
      return &text;
    }
  }
}

Status SqliteArchive::Step(sqlite3_stmt* statement) {
  const int stepped = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (stepped != SQLITE_DONE) return Failed();
  return {};
}

Result<int> SqliteArchive::Add(const ArchiveTable& table, const ArchiveRow& row) {
  if (!failure_.ok()) return failure_;
  Insert& insert = inserts_.at(table.name);
  scratch_.resize(std::max(scratch_.size(), row.size()));
  bound_.resize(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    bound_[i] =
        Bind(*insert.statement, static_cast<int>(i + 1), insert.types[i], row[i], scratch_[i]);
  }
  if (Status stepped = Step(*insert.statement); !stepped.ok()) return stepped;
  if (table.name != MessagesTable().name) return 0;
  for (std::size_t column : {subject_, sender_, text_}) {
    if (row[column]) texts_unsent_ += row[column]->text.size();
  }
  if (texts_unsent_ >= kWriteBackBytes) {
    draft_file_->StartWriteBack();
    texts_unsent_ = 0;
  }
  const std::int64_t id = std::strtoll(row[id_]->text.c_str(), nullptr, 10);
  if (Status added = Sure(words_.Add(id, bound_[subject_], bound_[sender_], bound_[text_]));
      !added.ok()) {
    return added;
  }
  return 0;
}

Status SqliteArchive::Finish() {
  words_.EndFiling();  // the words are merged while the rows are ended
  if (Status run = Run(kAreaDateIndex); !run.ok()) return run;
  if (Status run = Run("COMMIT"); !run.ok()) return run;
  // What the copy writes goes to the disk a words' database at a time.
  const auto write_back = [this] { draft_file_->StartWriteBack(); };
  if (Status moved = Sure(words_.MoveInto(db_, write_back)); !moved.ok()) return moved;
  inserts_.clear();
  if (sqlite3_close(db_) != SQLITE_OK) return Failed();
  db_ = nullptr;
  // The database asked for no sync while it was written: the whole file is synced here,
  // before it takes the target's name.
  if (Status synced = draft_file_->Sync(); !synced.ok()) {
    return Status::OsError(synced.os_error(), draft_);
  }
  if (Status renamed = fs_.Replace(draft_, target_); !renamed.ok()) {
    return Status::OsError(renamed.os_error(), shown_name_);
  }
  finished_ = true;
  return fs_.SyncDirectoryOf(target_);
}

}  // namespace

std::unique_ptr<ArchiveSink> MakeSqliteArchive(FileSystem& fs, std::string target,
                                               unsigned index_threads) {
  // SQLite's count of the memory it holds takes one lock at every allocation, which the
  // threads filing the words would queue for: it is turned off before the library is first
  // used (later, the call changes nothing).
  IgnoreResult(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), "only a count SQLite keeps");
  return std::make_unique<SqliteArchive>(fs, std::move(target), index_threads);
}

}  // namespace dorva::tool
