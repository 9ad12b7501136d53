// The words of the archive's full-text index, split on the archive's own connection faster
// than SQLite's unicode61 tokenizer splits them, and exactly as it does: the file names
// unicode61, and whoever reads it later searches it with SQLite's own.
#pragma once

#include <sqlite3.h>

#include "platform/base/status.h"

namespace dorva::tool {

// Puts on `db`, in place of SQLite's unicode61 for the full-text tables made or opened there
// after the call, a tokenizer that gives the same tokens. Each character is looked up in a
// table that SQLite's own tokenizer fills, a character the first time it is met; a text
// holding a character the table cannot take (one outside the Basic Multilingual Plane, a
// mark that folds to nothing, bytes that are no UTF-8), and a table named with options, is
// split by SQLite's own.
Status UseFastUnicode61(sqlite3* db);

}  // namespace dorva::tool
