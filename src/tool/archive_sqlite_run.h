// Running SQL on a connection of a SQLite archive, its failure in SQLite's own words.
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/base/status.h"
#include "tool/archive_sink.h"

namespace dorva::tool {

// The statements of `sql`, run in turn on `db` up to the first that fails.
inline Status RunSql(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace dorva::tool
