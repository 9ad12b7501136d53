// The words of the archive's full-text index, split as SQLite's unicode61 tokenizer splits
// them but ahead of the index, on another thread than the one that writes it, and faster:
// the file names unicode61, and whoever reads it later searches it with SQLite's own.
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

// The texts of the row being indexed and their words, split already; a null text is none.
struct SplitRow {
  static constexpr int kTexts = 3;
  const std::string* texts[kTexts] = {};
  const SplitText* words[kTexts] = {};
};

// Puts on `db`, in place of unicode61 for the full-text tables made or opened there after the
// call, a tokenizer that gives for a text of `row` (the same bytes: SQLite hands the
// tokenizer a copy) the words split already, and splits any other text with SQLite's own.
// `row` is read whenever a text is split, as long as the connection lasts.
Status UseSplitWords(sqlite3* db, const SplitRow& row);

}  // namespace dorva::tool
