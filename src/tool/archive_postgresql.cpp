// The archive as the tables of one schema of a PostgreSQL database, replaced in one
// transaction: the old tables are dropped and the new ones filled by COPY, each base in a
// savepoint of its own, so that a base that cannot be read is taken back whole. The schema's
// name is quoted by libpq; every value goes in COPY's text form, escaped.
#include <libpq-fe.h>

#include <memory>

#include "tool/archive_sink.h"
#include "tool/row_writers.h"

namespace dorva::tool {

namespace {

// Rows are handed to the connection in pieces of about this size.
constexpr std::size_t kCopyPiece = 1 << 20;

const char* TypeName(SqlType type) {
  switch (type) {
    case SqlType::kInteger:
      return "bigint";
    case SqlType::kBoolean:
      return "boolean";
    case SqlType::kNumber:
      return "numeric";
    case SqlType::kDate:
      return "date";
    case SqlType::kText:
      return "text";
  }
  return "text";
}

// The messages' words for full-text search, subject and sender weighted above the text, as
// to_tsvector('simple', ...) gives them: folded to lower case, never stemmed.
constexpr char kSearchColumn[] =
    ", search tsvector GENERATED ALWAYS AS ("
    "setweight(to_tsvector('simple', coalesce(subject, '')), 'A') || "
    "setweight(to_tsvector('simple', coalesce(sender, '')), 'B') || "
    "to_tsvector('simple', coalesce(text, ''))) STORED";

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using ResultHolder = std::unique_ptr<PGresult, ResultClearer>;

class PostgresqlArchive final : public ArchiveSink {
 public:
  PostgresqlArchive(std::string conninfo, std::string schema)
      : conninfo_(std::move(conninfo)), schema_(std::move(schema)) {}

  Status Begin() override;
  Result<int> Add(const ArchiveTable& table, const ArchiveRow& row) override;
  Status BeginGroup() override {
    if (Status ended = EndCopy(true); !ended.ok()) return ended;
    return Run("SAVEPOINT base");
  }
  Status EndGroup(bool keep) override;
  Status Finish() override;
  std::string Name() const override { return "PostgreSQL schema " + schema_; }

 private:
  Status Run(const std::string& sql);
  Status Failed(const char* message = nullptr) {
    return failure_ = DatabaseError(message ? message : PQerrorMessage(connection_.get()));
  }
  Status StartCopy(const ArchiveTable& table);
  Status Hand(bool all);
  Status EndCopy(bool keep);
  std::string Quoted(std::string_view name) const {
    return schema_quoted_ + "." + std::string(name);
  }

  std::string conninfo_;
  std::string schema_;
  std::string schema_quoted_;
  std::unique_ptr<PGconn, ConnectionCloser> connection_;
  const ArchiveTable* copying_ = nullptr;  // the table whose COPY is open
  std::vector<SqlType> types_;             // of its columns
  std::string buffer_;                     // rows not yet handed over
  Status failure_;
};

Status PostgresqlArchive::Run(const std::string& sql) {
  if (!failure_.ok()) return failure_;
  const ResultHolder result(PQexec(connection_.get(), sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    return Failed(PQresultErrorMessage(result.get()));
  }
  return {};
}

Status PostgresqlArchive::Begin() {
  connection_.reset(PQconnectdb(conninfo_.c_str()));
  if (!connection_) return Failed("out of memory");
  if (PQstatus(connection_.get()) != CONNECTION_OK) return Failed();
  // The server's notices (a table that was not there to drop) are no business of the user.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
  if (PQsetClientEncoding(connection_.get(), "UTF8") != 0) return Failed();
  char* quoted = PQescapeIdentifier(connection_.get(), schema_.data(), schema_.size());
  if (!quoted) return Failed();
  schema_quoted_ = quoted;
  PQfreemem(quoted);
  std::string drop;
  for (const ArchiveTable* table : {&MessagesTable(), &AreasTable(), &SourceTable()}) {
    drop += (drop.empty() ? "" : ", ") + Quoted(table->name);
  }
  for (const std::string& sql :
       {std::string("BEGIN"), "CREATE SCHEMA IF NOT EXISTS " + schema_quoted_,
        "DROP TABLE IF EXISTS " + drop}) {
    if (Status run = Run(sql); !run.ok()) return run;
  }
  for (const ArchiveTable* table : {&SourceTable(), &AreasTable(), &MessagesTable()}) {
    std::string sql = "CREATE TABLE " + Quoted(table->name) + " (";
    bool first = true;
    for (const ColumnSpec& column : ColumnSpecs(*table)) {
      if (!first) sql += ", ";
      first = false;
      sql += "\"" + column.name + "\" " + TypeName(column.type);
      if (column.name == "id") sql += " PRIMARY KEY";
      if (column.required) sql += " NOT NULL";
    }
    if (table == &MessagesTable()) sql += kSearchColumn;
    if (Status run = Run(sql + ")"); !run.ok()) return run;
  }
  return {};
}

Status PostgresqlArchive::StartCopy(const ArchiveTable& table) {
  std::string columns;
  types_.clear();
  for (const ColumnSpec& column : ColumnSpecs(table)) {
    columns += (columns.empty() ? "\"" : ", \"") + column.name + "\"";
    types_.push_back(column.type);
  }
  const std::string sql = "COPY " + Quoted(table.name) + " (" + columns + ") FROM STDIN";
  const ResultHolder result(PQexec(connection_.get(), sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
    return Failed(PQresultErrorMessage(result.get()));
  }
  copying_ = &table;
  return {};
}

Status PostgresqlArchive::Hand(bool all) {
  if (buffer_.empty() || (!all && buffer_.size() < kCopyPiece)) return {};
  if (PQputCopyData(connection_.get(), buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
    return Failed();
  }
  buffer_.clear();
  return {};
}

Status PostgresqlArchive::EndCopy(bool keep) {
  if (!failure_.ok() || copying_ == nullptr) return failure_;
  copying_ = nullptr;
  if (!keep) {
    buffer_.clear();
    // The rows handed over so far are refused with the COPY; the savepoint takes the rest back.
    if (PQputCopyEnd(connection_.get(), "the base is taken back") != 1) return Failed();
    while (ResultHolder(PQgetResult(connection_.get()))) {
    }
    return {};
  }
  if (Status handed = Hand(true); !handed.ok()) return handed;
  if (PQputCopyEnd(connection_.get(), nullptr) != 1) return Failed();
  Status status;
  while (PGresult* got = PQgetResult(connection_.get())) {
    const ResultHolder result(got);
    if (PQresultStatus(got) != PGRES_COMMAND_OK && status.ok()) {
      status = Failed(PQresultErrorMessage(got));
    }
  }
  return status;
}

Result<int> PostgresqlArchive::Add(const ArchiveTable& table, const ArchiveRow& row) {
  if (!failure_.ok()) return failure_;
  if (copying_ != &table) {
    if (Status ended = EndCopy(true); !ended.ok()) return ended;
    if (Status started = StartCopy(table); !started.ok()) return started;
  }
  int nuls = 0;
  std::string scratch;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) buffer_ += '\t';
    const TypedValue* value = row[i];
    if (value == nullptr) {
      buffer_ += "\\N";
    } else if (types_[i] == SqlType::kText) {
      nuls += AppendCopyText(buffer_, Utf8Text(*value, scratch));
    } else {
      buffer_ += value->text;  // numbers, dates and true/false, as COPY reads them
    }
  }
  buffer_ += '\n';
  if (Status handed = Hand(false); !handed.ok()) return handed;
  return nuls;
}

Status PostgresqlArchive::EndGroup(bool keep) {
  if (Status ended = EndCopy(keep); !ended.ok()) return ended;
  if (!keep) {
    if (Status run = Run("ROLLBACK TO SAVEPOINT base"); !run.ok()) return run;
  }
  return Run("RELEASE SAVEPOINT base");
}

Status PostgresqlArchive::Finish() {
  if (Status ended = EndCopy(true); !ended.ok()) return ended;
  for (const std::string& sql :
       {"CREATE INDEX messages_area_date ON " + Quoted("messages") + " (area, date)",
        "CREATE INDEX messages_search ON " + Quoted("messages") + " USING gin (search)",
        std::string("COMMIT")}) {
    if (Status run = Run(sql); !run.ok()) return run;
  }
  connection_.reset();
  return {};
}

}  // namespace

std::unique_ptr<ArchiveSink> MakePostgresqlArchive(std::string conninfo, std::string schema) {
  return std::make_unique<PostgresqlArchive>(std::move(conninfo), std::move(schema));
}

}  // namespace dorva::tool
