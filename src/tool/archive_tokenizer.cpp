#include "tool/archive_tokenizer.h"

#include <cstdint>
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

// SQLite's own unicode61, found before the fast one takes its name.
struct OwnTokenizer {
  void* context = nullptr;
  fts5_tokenizer calls = {};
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

// The tokens a tokenizer gives for a text.
int HearToken(void* heard, int /*flags*/, const char* token, int length, int /*start*/,
              int /*end*/) {
  static_cast<std::vector<std::string>*>(heard)->emplace_back(token, length);
  return SQLITE_OK;
}

class FastTokenizer {
 public:
  FastTokenizer(const OwnTokenizer& own, Fts5Tokenizer* own_instance, bool fast)
      : own_(own), own_instance_(own_instance), fast_(fast) {}
  FastTokenizer(const FastTokenizer&) = delete;
  FastTokenizer& operator=(const FastTokenizer&) = delete;
  ~FastTokenizer() { own_.calls.xDelete(own_instance_); }

  int Tokenize(void* context, int flags, const char* text, int length, TokenCallback token) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = begin + (length > 0 ? length : 0);
    if (!fast_ || !Takes(begin, end)) {
      return own_.calls.xTokenize(own_instance_, context, flags, text, length, token);
    }
    return Split(context, begin, end, token);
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
    const std::size_t folded = word.size() - 2;
    if (word.size() < 3 || folded > sizeof character.folded || word.front() != 'a' ||
        word.back() != 'a') {
      return;
    }
    character.kind = Character::Kind::kWord;
    character.length = static_cast<std::uint8_t>(folded);
    word.copy(character.folded, folded, 1);
  }

  // Whether the table takes every character of the text.
  bool Takes(const unsigned char* at, const unsigned char* end) {
    while (at < end) {
      const Decoded decoded = Decode(at, end);
      if (decoded.length == 0 || Look(decoded.code_point).kind == Character::Kind::kOther) {
        return false;
      }
      at += decoded.length;
    }
    return true;
  }

  // The words of a text the table takes, each folded, with the byte offsets it spans.
  int Split(void* context, const unsigned char* begin, const unsigned char* end,
            TokenCallback token) {
    word_.clear();
    const unsigned char* word_start = nullptr;
    const auto said = [&](const unsigned char* word_end) {
      const int told = token(context, 0, word_.data(), static_cast<int>(word_.size()),
                             static_cast<int>(word_start - begin),
                             static_cast<int>(word_end - begin));
      word_.clear();
      word_start = nullptr;
      return told;
    };
    for (const unsigned char* at = begin; at < end;) {
      const Decoded decoded = Decode(at, end);
      const Character& character = characters_[decoded.code_point];
      if (character.kind == Character::Kind::kWord) {
        if (word_start == nullptr) word_start = at;
        word_.append(character.folded, character.length);
      } else if (word_start != nullptr) {
        if (const int told = said(at); told != SQLITE_OK) return told;
      }
      at += decoded.length;
    }
    return word_start == nullptr ? SQLITE_OK : said(end);
  }

  OwnTokenizer own_;
  Fts5Tokenizer* own_instance_;
  bool fast_;  // false for a table named with options: its own tokenizer splits every text
  std::vector<Character> characters_ = std::vector<Character>(kTableEnd);
  std::string word_;
};

FastTokenizer* Fast(Fts5Tokenizer* tokenizer) {
  return reinterpret_cast<FastTokenizer*>(tokenizer);
}

int CreateFast(void* own_tokenizer, const char** options, int count, Fts5Tokenizer** made) {
  const auto& own = *static_cast<const OwnTokenizer*>(own_tokenizer);
  Fts5Tokenizer* own_instance = nullptr;
  if (const int created = own.calls.xCreate(own.context, options, count, &own_instance);
      created != SQLITE_OK) {
    return created;
  }
  auto* fast = new (std::nothrow) FastTokenizer(own, own_instance, count == 0);
  if (fast == nullptr) {
    own.calls.xDelete(own_instance);
    return SQLITE_NOMEM;
  }
  *made = reinterpret_cast<Fts5Tokenizer*>(fast);
  return SQLITE_OK;
}

void DeleteFast(Fts5Tokenizer* tokenizer) { delete Fast(tokenizer); }

int TokenizeFast(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int length,
                 TokenCallback token) {
  try {
    return Fast(tokenizer)->Tokenize(context, flags, text, length, token);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
}

void DeleteOwn(void* own_tokenizer) { delete static_cast<OwnTokenizer*>(own_tokenizer); }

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

}  // namespace

Status UseFastUnicode61(sqlite3* db) {
  fts5_api* api = FullTextApi(db);
  if (api == nullptr) return DatabaseError("this SQLite library has no FTS5");
  auto own = std::make_unique<OwnTokenizer>();
  if (api->xFindTokenizer(api, "unicode61", &own->context, &own->calls) != SQLITE_OK) {
    return DatabaseError("this SQLite library's FTS5 has no unicode61 tokenizer");
  }
  fts5_tokenizer fast = {CreateFast, DeleteFast, TokenizeFast};
  if (api->xCreateTokenizer(api, "unicode61", own.get(), &fast, DeleteOwn) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  own.release();  // the connection's now, given back through DeleteOwn
  return {};
}

}  // namespace dorva::tool
