#include "tool/archive_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/cp866.h"

namespace dorva::tool {
namespace {

using Token = std::tuple<std::string, int, int>;  // folded, start, end

int Heard(void* heard, int /*flags*/, const char* token, int length, int start, int end) {
  static_cast<std::vector<Token>*>(heard)->emplace_back(std::string(token, length), start, end);
  return SQLITE_OK;
}

// A unicode61 tokenizer of a connection, made with the given options.
class Tokenizer {
 public:
  Tokenizer(sqlite3* db, const std::vector<const char*>& options) {
    sqlite3_stmt* statement = nullptr;
    fts5_api* api = nullptr;
    sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    void* context = nullptr;
    EXPECT_EQ(api->xFindTokenizer(api, "unicode61", &context, &calls_), SQLITE_OK);
    EXPECT_EQ(calls_.xCreate(context, const_cast<const char**>(options.data()),
                             static_cast<int>(options.size()), &instance_),
              SQLITE_OK);
  }
  ~Tokenizer() { calls_.xDelete(instance_); }

  std::vector<Token> Tokens(const std::string& text) const {
    std::vector<Token> heard;
    EXPECT_EQ(calls_.xTokenize(instance_, &heard, FTS5_TOKENIZE_DOCUMENT, text.data(),
                               static_cast<int>(text.size()), Heard),
              SQLITE_OK);
    return heard;
  }
  int Stopped(const std::string& text, int after) const {
    struct Count {
      int left;
    } count{after};
    return calls_.xTokenize(instance_, &count, FTS5_TOKENIZE_DOCUMENT, text.data(),
                            static_cast<int>(text.size()),
                            [](void* c, int, const char*, int, int, int) {
                              return --static_cast<Count*>(c)->left > 0 ? SQLITE_OK : SQLITE_ABORT;
                            });
  }

 private:
  fts5_tokenizer calls_ = {};
  Fts5Tokenizer* instance_ = nullptr;
};

// SQLite's own unicode61 and the fast one, on connections of their own.
class ArchiveTokenizer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &own_db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &fast_db_), SQLITE_OK);
    ASSERT_TRUE(UseFastUnicode61(fast_db_).ok());
  }
  void TearDown() override {
    sqlite3_close(own_db_);
    sqlite3_close(fast_db_);
  }
  sqlite3* own_db_ = nullptr;
  sqlite3* fast_db_ = nullptr;
};

std::string Utf8(char32_t code_point) {
  std::string text;
  AppendUtf8(text, code_point);
  return text;
}

TEST_F(ArchiveTokenizer, SplitsEveryCharacterOfThePlaneAsUnicode61) {
  const Tokenizer own(own_db_, {});
  const Tokenizer fast(fast_db_, {});
  for (char32_t c = 0; c < 0x10000; ++c) {
    const std::string one = Utf8(c);
    const std::string text = "Ab" + one + "Cd " + one + " " + one + one + "\xD0\x81";
    ASSERT_EQ(fast.Tokens(text), own.Tokens(text)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST_F(ArchiveTokenizer, SplitsTextsOfTheReadersCharactersAndOthersAsUnicode61) {
  const Tokenizer own(own_db_, {});
  const Tokenizer fast(fast_db_, {});
  std::vector<std::string> pieces;
  for (int byte = 0; byte < 256; ++byte) pieces.push_back(Utf8(Cp866ToUnicode(byte)));
  // Characters the table leaves to SQLite's own: beyond the plane, a combining mark, and
  // bytes that are no UTF-8 (a lone continuation, a cut sequence, an overlong form, a
  // surrogate).
  for (const char* other : {"\xF0\x9F\x98\x80", "\xCC\x81", "\x80", "\xD0", "\xE2\x94",
                            "\xC0\xAF", "\xED\xA0\x80", "\xEF\xBF\xBE", "\xC3\xA9"}) {
    pieces.emplace_back(other);
  }
  // Mostly the reader's characters, so that most texts take the table's way.
  std::mt19937 random(866);
  std::uniform_int_distribution<std::size_t> readers(0, 255);
  std::uniform_int_distribution<std::size_t> others(256, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::bernoulli_distribution readers_own(0.97);
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    for (int i = length(random); i > 0; --i) {
      text += pieces[readers_own(random) ? readers(random) : others(random)];
    }
    ASSERT_EQ(fast.Tokens(text), own.Tokens(text)) << text;
  }
}

TEST_F(ArchiveTokenizer, LeavesATableNamedWithOptionsToUnicode61) {
  for (const std::vector<const char*>& options : std::vector<std::vector<const char*>>{
           {"remove_diacritics", "0"}, {"tokenchars", "-_"}, {"separators", "a"}}) {
    const Tokenizer own(own_db_, options);
    const Tokenizer fast(fast_db_, options);
    const std::string text = "Élan re-read my_name ПРИВЕТ Ёлки banana";
    EXPECT_EQ(fast.Tokens(text), own.Tokens(text)) << options[0];
  }
}

TEST_F(ArchiveTokenizer, StopsWhenTheIndexStopsIt) {
  const Tokenizer fast(fast_db_, {});
  EXPECT_EQ(fast.Stopped("one two three four", 2), SQLITE_ABORT);
  EXPECT_EQ(fast.Stopped("один два \xF0\x9F\x98\x80 три", 2), SQLITE_ABORT);
}

}  // namespace
}  // namespace dorva::tool
