#include "tool/archive_tokenizer.h"

#include <gtest/gtest.h>

#include <memory>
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

// SQLite's own unicode61 tokenizer of a connection, made with the given options.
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

 private:
  fts5_tokenizer calls_ = {};
  Fts5Tokenizer* instance_ = nullptr;
};

std::string Utf8(char32_t code_point) {
  std::string text;
  AppendUtf8(text, code_point);
  return text;
}

// SQLite's own unicode61 and the splitter, made from the same connection.
class ArchiveWordSplitter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Result<std::unique_ptr<WordSplitter>> made = WordSplitter::Make(db_);
    ASSERT_TRUE(made.ok());
    splitter_ = std::move(*made);
    own_ = std::make_unique<Tokenizer>(db_, std::vector<const char*>{});
  }
  void TearDown() override {
    own_.reset();
    splitter_.reset();
    sqlite3_close(db_);
  }
  std::vector<Token> Split(const std::string& text) {
    SplitText words;
    EXPECT_TRUE(splitter_->Split(text, words));
    std::vector<Token> heard;
    EXPECT_EQ(words.Tell(&heard, Heard), SQLITE_OK);
    return heard;
  }
  sqlite3* db_ = nullptr;
  std::unique_ptr<WordSplitter> splitter_;
  std::unique_ptr<Tokenizer> own_;
};

TEST_F(ArchiveWordSplitter, SplitsEveryCharacterOfThePlaneAsUnicode61) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    const std::string one = Utf8(c);
    const std::string text = "Ab" + one + "Cd " + one + " " + one + one + "\xD0\x81";
    ASSERT_EQ(Split(text), own_->Tokens(text)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST_F(ArchiveWordSplitter, SplitsTextsOfTheReadersCharactersAndOthersAsUnicode61) {
  std::vector<std::string> pieces;
  for (int byte = 0; byte < 256; ++byte) pieces.push_back(Utf8(Cp866ToUnicode(byte)));
  // Characters the table leaves to SQLite's own: beyond the plane, a combining mark, and
  // bytes that are no UTF-8 (a lone continuation, a cut sequence, an overlong form, a
  // surrogate).
  for (const char* other : {"\xF0\x9F\x98\x80", "\xCC\x81", "\x80", "\xD0", "\xE2\x94", "\xC0\xAF",
                            "\xED\xA0\x80", "\xEF\xBF\xBE", "\xC3\xA9"}) {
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
    ASSERT_EQ(Split(text), own_->Tokens(text)) << text;
  }
}

TEST(ArchiveSplitText, TellsUntilTheIndexStopsIt) {
  SplitText words;
  for (const char* word : {"one", "two", "three"}) words.Add(word, 0, 1);
  int left = 2;
  EXPECT_EQ(words.Tell(&left,
                       [](void* count, int, const char*, int, int, int) {
                         return --*static_cast<int*>(count) > 0 ? SQLITE_OK : SQLITE_ABORT;
                       }),
            SQLITE_ABORT);
  EXPECT_EQ(left, 0);
}

std::vector<std::string> Found(sqlite3* db, const std::string& table, const std::string& query) {
  sqlite3_stmt* statement = nullptr;
  const std::string sql = "SELECT a FROM " + table + " WHERE " + table + " MATCH ?1";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  sqlite3_bind_text(statement, 1, query.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> found;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  return found;
}

// The index takes the words of the row's texts as they were split, words unicode61 would
// never make here so that they show; any other text, and every text of a table named with
// options, its own tokenizer splits.
TEST(ArchiveSplitWords, TheIndexTakesTheRowsWordsAndSplitsOtherTextsItself) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const std::string told = "Élan vital";
  SplitText words;
  words.Add("told", 0, 5);
  SplitRow row;
  ASSERT_TRUE(UseSplitWords(db, row).ok());
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE plain USING fts5(a, tokenize='unicode61');"
                         "CREATE VIRTUAL TABLE kept USING fts5(a, tokenize='unicode61 "
                         "remove_diacritics 0')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  row.texts[1] = &told;
  row.words[1] = &words;
  for (const char* table : {"plain", "kept"}) {
    for (const char* text : {"Élan vital", "Élan other"}) {
      const std::string sql = std::string("INSERT INTO ") + table + " (a) VALUES ('" + text + "')";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  EXPECT_EQ(Found(db, "plain", "told"), std::vector<std::string>{told});
  EXPECT_EQ(Found(db, "plain", "elan"), std::vector<std::string>{"Élan other"});
  EXPECT_EQ(Found(db, "kept", "told"), std::vector<std::string>{});
  EXPECT_EQ(Found(db, "kept", "élan"), (std::vector<std::string>{told, "Élan other"}));
  EXPECT_EQ(Found(db, "kept", "elan"), std::vector<std::string>{});
  sqlite3_close(db);
}

}  // namespace
}  // namespace dorva::tool
