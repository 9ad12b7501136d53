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

// SQLite's own unicode61, and the archive's tokenizer as a connection given it finds it
// under that name.
class ArchiveWordSplitter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &ours_db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &own_db_), SQLITE_OK);
    ASSERT_TRUE(UseTableTokenizer(ours_db_).ok());
    ours_ = std::make_unique<Tokenizer>(ours_db_, std::vector<const char*>{});
    own_ = std::make_unique<Tokenizer>(own_db_, std::vector<const char*>{});
  }
  void TearDown() override {
    ours_.reset();
    own_.reset();
    sqlite3_close(ours_db_);
    sqlite3_close(own_db_);
  }
  std::vector<Token> Split(const std::string& text) { return ours_->Tokens(text); }
  sqlite3* ours_db_ = nullptr;
  sqlite3* own_db_ = nullptr;
  std::unique_ptr<Tokenizer> ours_;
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

// Each word of every row of a full-text table, where it stands.
std::vector<std::string> Instances(sqlite3* db, const std::string& table) {
  const std::string vocabulary = "CREATE VIRTUAL TABLE temp." + table +
                                 "_words USING fts5vocab(main, " + table +
                                 ", 'instance'); SELECT * FROM temp." + table + "_words";
  std::vector<std::string> rows;
  const auto heard = [](void* into, int columns, char** values, char**) {
    std::string row;
    for (int i = 0; i < columns; ++i) row += std::string(values[i] ? values[i] : "") + "|";
    static_cast<std::vector<std::string>*>(into)->push_back(row);
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(db, vocabulary.c_str(), heard, &rows, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  return rows;
}

// A table given the archive's tokenizer holds the words SQLite's own puts in a table of
// another connection: texts the table takes, and texts with a character it leaves to
// SQLite's own; a table named with options is split by SQLite's own with its options.
TEST(ArchiveTableTokenizer, FilesTheWordsUnicode61Files) {
  sqlite3* ours = nullptr;
  sqlite3* own = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &ours), SQLITE_OK);
  ASSERT_EQ(sqlite3_open(":memory:", &own), SQLITE_OK);
  ASSERT_TRUE(UseTableTokenizer(ours).ok());
  const char* tables =
      "CREATE VIRTUAL TABLE plain USING fts5(a, b, tokenize='unicode61');"
      "CREATE VIRTUAL TABLE kept USING fts5(a, b, tokenize='unicode61 remove_diacritics 0')";
  const char* texts[] = {"Élan vital, ЁЛКИ-палки", "xÌy ёж ðsmile", "",
                         "Привет, ZMODEM 2.04; file-request"};
  for (sqlite3* db : {ours, own}) {
    ASSERT_EQ(sqlite3_exec(db, tables, nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* table : {"plain", "kept"}) {
      sqlite3_stmt* insert = nullptr;
      const std::string sql = std::string("INSERT INTO ") + table + " (a, b) VALUES (?1, ?2)";
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), SQLITE_OK);
      for (const char* text : texts) {
        sqlite3_bind_text(insert, 1, text, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, texts[0], -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
    }
  }
  for (const char* table : {"plain", "kept"}) {
    const std::vector<std::string> filed = Instances(ours, table);
    EXPECT_GT(filed.size(), 20u) << table;
    EXPECT_EQ(filed, Instances(own, table)) << table;
  }
  sqlite3_close(ours);
  sqlite3_close(own);
}

}  // namespace
}  // namespace dorva::tool
