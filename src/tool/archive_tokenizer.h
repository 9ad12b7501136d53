// The words of the archive's full-text index, split as SQLite's unicode61 tokenizer splits
// them, but faster: the file names unicode61, and whoever reads it later searches it with
// SQLite's own.
#pragma once

#include <sqlite3.h>

#include <memory>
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

// Splits texts as unicode61 (without options) does, on the thread that calls it. Each
// character is looked up in a table that SQLite's own unicode61 fills, a character the first
// time it is met; a text holding a character the table cannot take (one outside the Basic
// Multilingual Plane, a mark that folds to nothing, bytes that are no UTF-8) is split by
// SQLite's own.
class WordSplitter {
 public:
  // A splitter with SQLite's own unicode61 of `db`'s library, for use on any one thread.
  static Result<std::unique_ptr<WordSplitter>> Make(sqlite3* db);
  virtual ~WordSplitter() = default;
  // False when SQLite's own failed, with `words` as far as it came.
  virtual bool Split(std::string_view text, SplitText& words) = 0;
};

// Puts on `db`, in place of unicode61 for the full-text tables made or opened there after the
// call, a tokenizer that splits the texts of the documents of a table named without options
// as WordSplitter does, on the connection's thread, and leaves queries, and tables named with
// options, to SQLite's own.
Status UseTableTokenizer(sqlite3* db);

}  // namespace dorva::tool
