// The words of the archive's full-text index, split as SQLite's unicode61 tokenizer splits
// them, but faster: the file names unicode61, and whoever reads it later searches it with
// SQLite's own.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace dorva::tool {

// The words of one text, each folded, with the byte offsets of the text it spans.
class SplitText {
 public:
  void Clear() { bytes_.clear(); }
  void Add(std::string_view word, int start, int end);
  // Calls `heard` as a tokenizer calls back, word by word; stops at the first that is not
  // SQLITE_OK and returns it.
  int Tell(void* context, int (*heard)(void*, int, const char*, int, int, int)) const;
  // Its room given back when it grew past `kept` bytes.
  void GiveBackRoom(std::size_t kept);

 private:
  std::string bytes_;  // each word: its start, end and length, then its bytes
};

// Puts on `db`, in place of unicode61 for the full-text tables made or opened there after the
// call, a tokenizer that splits the texts of the documents of a table named without options
// as unicode61 does but faster, on the connection's thread: each character is looked up in a
// table that SQLite's own unicode61 fills, a character the first time it is met, and a text
// holding a character the table cannot take (one outside the Basic Multilingual Plane, a mark
// that folds to nothing, bytes that are no UTF-8) is split by SQLite's own, as are queries and
// the texts of tables named with options.
Status UseTableTokenizer(sqlite3* db);

}  // namespace dorva::tool
