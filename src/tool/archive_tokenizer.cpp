#include "tool/archive_tokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/cp866.h"
#include "tool/archive_sink.h"

namespace dorva::tool {

namespace {

using TokenCallback = int (*)(void* context, int flags, const char* token, int length, int start,
                              int end);

// SQLite's own unicode61, found before the one that tells split words takes its name.
struct OwnTokenizer {
  void* context = nullptr;
  fts5_tokenizer calls = {};
};

// The header of a word in a SplitText.
struct WordPlace {
  int start;
  int end;
  int length;
};

// What unicode61 makes of one character, wherever it stands: a character between words, or
// one of a word and the bytes it folds to. kOther is one it treats in some other way (folds
// to nothing, say), for which its own tokenizer splits the text.
struct Character {
  enum class Kind : std::uint8_t { kUnknown, kSeparator, kWord, kOther };
  Kind kind = Kind::kUnknown;
  std::uint8_t length = 0;
  char folded[4] = {};
};

constexpr char32_t kTableEnd = 0x10000;
// The words of a text keep their room for the next text up to this size.
constexpr std::size_t kKeptRoom = 32 * 1024;

// A character of a text: its code point and its length in bytes; length 0 where the bytes
// there are not the shortest UTF-8 of a code point below kTableEnd that is no surrogate.
struct Decoded {
  char32_t code_point = 0;
  int length = 0;
};

Decoded Decode(const unsigned char* at, const unsigned char* end) {
  const unsigned lead = at[0];
  if (lead < 0x80) return {lead, 1};
  const auto follows = [&](int i) { return end - at > i && (at[i] & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead < 0xE0) {
    if (!follows(1)) return {};
    return {((lead & 0x1Fu) << 6) | (at[1] & 0x3Fu), 2};
  }
  if (lead < 0xE0 || lead > 0xEF || !follows(1) || !follows(2)) return {};
  const char32_t c = ((lead & 0x0Fu) << 12) | ((at[1] & 0x3Fu) << 6) | (at[2] & 0x3Fu);
  if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, 3};
}

// The tokens a tokenizer gives for a text, as texts.
int HearToken(void* heard, int /*flags*/, const char* token, int length, int /*start*/,
              int /*end*/) {
  static_cast<std::vector<std::string>*>(heard)->emplace_back(token, length);
  return SQLITE_OK;
}

// Splits texts as unicode61 (without options) does, on the thread that calls it. Each
// character is looked up in a table that SQLite's own unicode61 fills, a character the first
// time it is met; a text holding a character the table cannot take (one outside the Basic
// Multilingual Plane, a mark that folds to nothing, bytes that are no UTF-8) is left to
// SQLite's own.
class FastSplitter {
 public:
  FastSplitter(const OwnTokenizer& own, Fts5Tokenizer* own_instance)
      : own_(own), own_instance_(own_instance) {
    if (characters_ == nullptr) throw std::bad_alloc();
  }
  FastSplitter(const FastSplitter&) = delete;
  FastSplitter& operator=(const FastSplitter&) = delete;
  ~FastSplitter() { own_.calls.xDelete(own_instance_); }

  // The words of a text every character of which the table takes, in one pass; false, with
  // `words` as far as it came, at the first character it does not take.
  bool SplitByTable(std::string_view text, SplitText& words) {
    words.Clear();
    word_.clear();
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = begin + text.size();
    const unsigned char* word_start = nullptr;
    const auto said = [&](const unsigned char* word_end) {
      words.Add(word_, static_cast<int>(word_start - begin), static_cast<int>(word_end - begin));
      word_.clear();
      word_start = nullptr;
    };
    for (const unsigned char* at = begin; at < end;) {
      const Decoded decoded = Decode(at, end);
      if (decoded.length == 0) return false;
      const Character& character = Look(decoded.code_point);
      if (character.kind == Character::Kind::kWord) {
        if (word_start == nullptr) word_start = at;
        word_.append(character.folded, character.length);
      } else if (character.kind == Character::Kind::kOther) {
        return false;
      } else if (word_start != nullptr) {
        said(at);
      }
      at += decoded.length;
    }
    if (word_start != nullptr) said(end);
    return true;
  }

  // The tokens SQLite's own unicode61 gives for the text, told to `token`.
  int SplitAsOwn(void* context, int flags, std::string_view text, TokenCallback token) {
    return own_.calls.xTokenize(own_instance_, context, flags, text.data(),
                                static_cast<int>(text.size()), token);
  }

 private:
  const Character& Look(char32_t code_point) {
    Character& character = characters_[code_point];
    if (character.kind == Character::Kind::kUnknown) Learn(code_point, character);
    return character;
  }

  // Asks unicode61 for the tokens of the character between two letters a: one word a?a, or
  // the two words a and a.
  void Learn(char32_t code_point, Character& character) {
    std::string probe = "a";
    AppendUtf8(probe, code_point);
    probe += 'a';
    std::vector<std::string> heard;
    const int split = own_.calls.xTokenize(own_instance_, &heard, FTS5_TOKENIZE_DOCUMENT,
                                           probe.data(), static_cast<int>(probe.size()), HearToken);
    character.kind = Character::Kind::kOther;
    if (split != SQLITE_OK) return;
    if (heard == std::vector<std::string>{"a", "a"}) {
      character.kind = Character::Kind::kSeparator;
      return;
    }
    if (heard.size() != 1) return;
    const std::string& word = heard[0];
    if (word.size() < 3 || word.size() - 2 > sizeof character.folded || word.front() != 'a' ||
        word.back() != 'a') {
      return;
    }
    character.kind = Character::Kind::kWord;
    character.length = static_cast<std::uint8_t>(word.size() - 2);
    word.copy(character.folded, character.length, 1);
  }

  OwnTokenizer own_;
  Fts5Tokenizer* own_instance_;
  // Zeroed (every character unknown) by the system as each page is first touched, and a text
  // touches few of them.
  struct FreeTable {
    void operator()(Character* table) const { std::free(table); }
  };
  std::unique_ptr<Character[], FreeTable> characters_{
      static_cast<Character*>(std::calloc(kTableEnd, sizeof(Character)))};
  std::string word_;
};

fts5_api* FullTextApi(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

Result<OwnTokenizer> FindOwnTokenizer(sqlite3* db) {
  fts5_api* api = FullTextApi(db);
  if (api == nullptr) return DatabaseError("this SQLite library has no FTS5");
  OwnTokenizer own;
  if (api->xFindTokenizer(api, "unicode61", &own.context, &own.calls) != SQLITE_OK) {
    return DatabaseError("this SQLite library's FTS5 has no unicode61 tokenizer");
  }
  return own;
}

// The tokenizer that splits the texts of documents by the table, and others as unicode61.
class TableTokenizer {
 public:
  TableTokenizer(const OwnTokenizer& own, Fts5Tokenizer* own_instance, bool plain)
      : splitter_(own, own_instance), plain_(plain) {}

  int Tokenize(void* context, int flags, const char* text, int length, TokenCallback token) {
    const std::string_view whole(text, static_cast<std::size_t>(length));
    if (plain_ && (flags & FTS5_TOKENIZE_DOCUMENT) != 0 && splitter_.SplitByTable(whole, words_)) {
      const int told = words_.Tell(context, token);
      words_.GiveBackRoom(kKeptRoom);
      return told;
    }
    return splitter_.SplitAsOwn(context, flags, whole, token);
  }

 private:
  FastSplitter splitter_;
  SplitText words_;
  bool plain_;  // false for a table named with options, whose texts its own tokenizer splits
};

TableTokenizer* Table(Fts5Tokenizer* tokenizer) {
  return reinterpret_cast<TableTokenizer*>(tokenizer);
}

int CreateTableTokenizer(void* module, const char** options, int count, Fts5Tokenizer** made) {
  const auto& own = *static_cast<const OwnTokenizer*>(module);
  Fts5Tokenizer* own_instance = nullptr;
  if (const int created = own.calls.xCreate(own.context, options, count, &own_instance);
      created != SQLITE_OK) {
    return created;
  }
  TableTokenizer* tokenizer = nullptr;
  try {
    tokenizer = new TableTokenizer(own, own_instance, count == 0);
  } catch (const std::bad_alloc&) {
    tokenizer = nullptr;  // told to SQLite, whose call this is
  }
  if (tokenizer == nullptr) {
    own.calls.xDelete(own_instance);
    return SQLITE_NOMEM;
  }
  *made = reinterpret_cast<Fts5Tokenizer*>(tokenizer);
  return SQLITE_OK;
}

void DeleteTable(Fts5Tokenizer* tokenizer) { delete Table(tokenizer); }

int TokenizeTable(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int length,
                  TokenCallback token) {
  return Table(tokenizer)->Tokenize(context, flags, text, length, token);
}

void DeleteModule(void* module) { delete static_cast<OwnTokenizer*>(module); }

}  // namespace

void SplitText::Add(std::string_view word, int start, int end) {
  const WordPlace place{start, end, static_cast<int>(word.size())};
  bytes_.append(reinterpret_cast<const char*>(&place), sizeof place);
  bytes_.append(word);
}

int SplitText::Tell(void* context, int (*heard)(void*, int, const char*, int, int, int)) const {
  for (std::size_t at = 0; at < bytes_.size();) {
    WordPlace place;
    std::memcpy(&place, bytes_.data() + at, sizeof place);
    at += sizeof place;
    if (const int told =
            heard(context, 0, bytes_.data() + at, place.length, place.start, place.end);
        told != SQLITE_OK) {
      return told;
    }
    at += static_cast<std::size_t>(place.length);
  }
  return SQLITE_OK;
}

void SplitText::GiveBackRoom(std::size_t kept) {
  if (bytes_.capacity() > kept) std::string().swap(bytes_);
}

Status UseTableTokenizer(sqlite3* db) {
  Result<OwnTokenizer> own = FindOwnTokenizer(db);
  if (!own.ok()) return own.status();
  fts5_api* api = FullTextApi(db);
  auto module = std::make_unique<OwnTokenizer>(*own);
  fts5_tokenizer table = {CreateTableTokenizer, DeleteTable, TokenizeTable};
  if (api->xCreateTokenizer(api, "unicode61", module.get(), &table, DeleteModule) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  module.release();  // the connection's now, given back through DeleteModule
  return {};
}

}  // namespace dorva::tool
