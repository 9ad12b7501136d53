#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/files/posix_file_system.h"
#include "support/temp_directory.h"
#include "tool/archive_schema.h"
#include "tool/archive_sink.h"

namespace dorva::tool {
namespace {

// The values of a message row that the index reads, the required ones beside them.
struct Message {
  std::vector<TypedValue> values;
  ArchiveRow row;

  Message(int id, const std::string& area, const std::string& subject, const std::string& text) {
    const std::vector<ColumnSpec> specs = ColumnSpecs(MessagesTable());
    values.resize(specs.size());
    row.resize(specs.size());
    const auto set = [&](const char* column, ValueKind kind, std::string value) {
      const std::size_t at = ColumnIndex(MessagesTable(), column);
      values[at] = {kind, std::move(value)};
      row[at] = &values[at];
    };
    set("id", ValueKind::kNumber, std::to_string(id));
    set("area", ValueKind::kText, area);
    set("recno", ValueKind::kNumber, std::to_string(id));
    set("deleted", ValueKind::kBoolean, "false");
    set("subject", ValueKind::kText, subject);
    set("text", ValueKind::kText, text);
    set("text_damaged", ValueKind::kBoolean, "false");
    set("attachment_damaged", ValueKind::kBoolean, "false");
  }
};

// The rows of `sql` in the database at `path`, each its columns joined by |, after `first`.
std::vector<std::string> Rows(const std::string& path, const std::string& sql,
                              const char* first = "") {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, first, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = sqlite3_column_text(statement, i);
      row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// The index tables of an archive, as SQLite's own `rebuild` of its index from the rows
// makes them, and as they were.
struct IndexTables {
  std::vector<std::string> words;  // each word where it stands
  std::vector<std::string> sizes;  // each row's count of words in its texts
  std::vector<std::string> totals;
};

IndexTables TablesOf(const std::string& target, const char* first = "") {
  const std::string words =
      std::string(first) +
      "; CREATE VIRTUAL TABLE temp.words USING fts5vocab(main, messages_fts, 'instance')";
  return {Rows(target, "SELECT * FROM words ORDER BY 1, 2, 3, 4", words.c_str()),
          Rows(target, "SELECT id, hex(sz) FROM messages_fts_docsize ORDER BY id"),
          Rows(target, "SELECT hex(block) FROM messages_fts_data WHERE id = 1")};
}

void ExpectOneIndex(const std::string& target) {
  // SQLite's own check of the index against the rows' texts, split by its own tokenizer.
  EXPECT_EQ(Rows(target, "SELECT 1",
                 "INSERT INTO messages_fts (messages_fts) VALUES "
                 "('integrity-check')"),
            std::vector<std::string>{"1"});
  const IndexTables filed = TablesOf(target);
  const IndexTables rebuilt =
      TablesOf(target, "INSERT INTO messages_fts (messages_fts) VALUES ('rebuild')");
  EXPECT_EQ(filed.words, rebuilt.words);
  EXPECT_EQ(filed.sizes, rebuilt.sizes);
  EXPECT_EQ(filed.totals, rebuilt.totals);
}

// An archive of three bases, the second taken back where asked, its words filed on
// `threads` threads.
void ArchiveThreeBases(FileSystem& fs, const std::string& target, unsigned threads,
                       int messages_each, bool take_one_back) {
  std::unique_ptr<ArchiveSink> sink = MakeSqliteArchive(fs, target, threads);
  ASSERT_TRUE(sink->Begin().ok());
  int id = 0;
  for (const auto& [area, keep] :
       {std::pair{"KEPT", true}, {"DROPPED", !take_one_back}, {"ALSO", true}}) {
    ASSERT_TRUE(sink->BeginGroup().ok());
    for (int n = 0; n < messages_each; ++n) {
      ++id;
      const Message message(id, area, std::string(area) + " Ёлки " + std::to_string(n),
                            "Привет, " + std::string(area) + " zmodem " + std::to_string(id));
      ASSERT_TRUE(sink->Add(MessagesTable(), message.row).ok());
    }
    ASSERT_TRUE(sink->EndGroup(keep).ok());
  }
  ASSERT_TRUE(sink->Finish().ok());
}

std::vector<std::string> WordsFilesBeside(const std::string& target) {
  std::vector<std::string> found;
  for (int n = 1; n <= 12; ++n) {
    const std::string path = target + ".words-" + std::to_string(n) + ".part";
    if (PosixFileSystem().Exists(path)) found.push_back(path);
  }
  return found;
}

// The words filed on one thread or on several are one index, as SQLite's own would make it
// from the rows; a database of words left by a stopped run is removed, and none is left.
TEST(ArchiveSqlite, TheWordsOfEveryThreadAreOneIndex) {
  for (const auto& [threads, messages] : {std::pair{1u, 300}, {3u, 300}, {8u, 300}, {3u, 1}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(messages) + " a base");
    test_support::TempDirectory directory;
    PosixFileSystem fs;
    const std::string target = directory / "archive.db";
    const std::string left = target + ".words-6.part";
    std::ofstream(left) << "a stopped run's words";
    ArchiveThreeBases(fs, target, threads, messages, false);
    EXPECT_EQ(WordsFilesBeside(target), std::vector<std::string>{});
    EXPECT_FALSE(fs.Exists(target + ".part"));
    ExpectOneIndex(target);
  }
}

// A base taken back takes its words out of the index too, which is built beside the rows;
// the words of the bases kept are all there, as SQLite's own tokenizer finds them.
TEST(ArchiveSqlite, ABaseTakenBackLeavesNoWordInTheIndex) {
  test_support::TempDirectory directory;
  PosixFileSystem fs;
  const std::string target = directory / "archive.db";
  // More rows than go over at once, so that some are indexed before the base ends.
  ArchiveThreeBases(fs, target, 3, 100, true);
  EXPECT_EQ(WordsFilesBeside(target), std::vector<std::string>{});
  EXPECT_EQ(Rows(target, "SELECT area, count(*) FROM messages GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"ALSO|100", "KEPT|100"}));
  const std::string search =
      "SELECT m.area, count(*) FROM messages_fts JOIN messages AS m ON "
      "m.id = messages_fts.rowid WHERE messages_fts MATCH ";
  EXPECT_EQ(Rows(target, search + "'zmodem' GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"ALSO|100", "KEPT|100"}));
  EXPECT_EQ(Rows(target, search + "'subject:ёлки' GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"ALSO|100", "KEPT|100"}));
  EXPECT_EQ(Rows(target, "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'dropped'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(target, "SELECT count(*) FROM messages_fts_docsize"),
            std::vector<std::string>{"200"});
  EXPECT_EQ(TablesOf(target).words.size(), 200u * 7);  // three words a subject, four a text
  ExpectOneIndex(target);
}

}  // namespace
}  // namespace dorva::tool
