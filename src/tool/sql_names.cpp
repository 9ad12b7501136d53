#include "tool/sql_names.h"

#include <algorithm>
#include <iterator>

namespace dorva::tool {

namespace {

// The words PostgreSQL or SQLite reserve, which no name may be without its quotes; sorted.
// clang-format off
constexpr std::string_view kReserved[] = {
    "abort", "action", "add", "after", "all", "alter", "analyse", "analyze", "and", "any", "array",
    "as", "asc", "asymmetric", "attach", "authorization", "autoincrement", "before", "begin",
    "between", "binary", "both", "by", "cascade", "case", "cast", "check", "collate", "collation",
    "column", "commit", "concurrently", "conflict", "constraint", "create", "cross",
    "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "database", "default", "deferrable", "deferred", "delete",
    "desc", "detach", "distinct", "do", "drop", "each", "else", "end", "escape", "except",
    "exclusive", "exists", "explain", "fail", "false", "fetch", "for", "foreign", "freeze", "from",
    "full", "glob", "grant", "group", "having", "if", "ignore", "ilike", "immediate", "in", "index",
    "indexed", "initially", "inner", "insert", "instead", "intersect", "into", "is", "isnull",
    "join", "key", "lateral", "leading", "left", "like", "limit", "localtime", "localtimestamp",
    "match", "natural", "no", "not", "nothing", "notnull", "null", "of", "offset", "on", "only",
    "or", "order", "outer", "overlaps", "placing", "plan", "pragma", "primary", "query", "raise",
    "recursive", "references", "regexp", "reindex", "release", "rename", "replace", "restrict",
    "returning", "right", "rollback", "row", "savepoint", "select", "session_user", "set",
    "similar", "some", "symmetric", "table", "tablesample", "temp", "temporary", "then", "to",
    "trailing", "transaction", "trigger", "true", "union", "unique", "update", "user", "using",
    "vacuum", "values", "variadic", "verbose", "view", "virtual", "when", "where", "window", "with",
    "without"};
// clang-format on

bool Reserved(std::string_view word) {
  return std::binary_search(std::begin(kReserved), std::end(kReserved), word);
}

bool Plain(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string SqlName(std::string_view name, bool keep_case) {
  if (keep_case) return Quoted(name);
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return Plain(lower) && !Reserved(lower) ? lower : Quoted(lower);
}

}  // namespace dorva::tool
