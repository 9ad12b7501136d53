// Tables written by another engine, read through the work areas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace dorva::xbase {
namespace {

using testing::CopyFixture;
using testing::TempDirectory;

class FixtureTables : public ::testing::Test {
 protected:
  WorkArea& Area() { return *areas.Current().value(); }

  TempDirectory dir;
  PosixFileSystem fs;
  FakeClock clock{{2026, 12, 22}};
  WorkAreas areas{fs, clock};
};

TEST_F(FixtureTables, AreasTableRecordsAndDeletionMarks) {
  CopyFixture(dir, "cdx-basic");
  ASSERT_TRUE(areas.Use(dir.Path("AREAS95.DBF"), "AREAS", true, OpenMode::kReadOnly).ok());
  const char* names[] = {"local",   "OBSHIE", "NETMAIL", "progc",  "PROGRU", "progru",
                         "OLDAREA", "yolki",  "Local",   "indent", "udal",   "архив"};
  const char* lastread[] = {"120", "0", "35", "1500", "77", "78",
                            "10",  "5", "0",  "3",    "0",  "999999"};
  for (std::uint32_t n = 1; n <= 12; ++n) {
    ASSERT_TRUE(Area().GoTo(n).ok());
    EXPECT_EQ(Cp866ToUtf8(Trim(Area().FieldGet("FILENAME").value())), names[n - 1]);
    EXPECT_EQ(Trim(Area().FieldGet("LASTREAD").value()), lastread[n - 1]);
    EXPECT_EQ(Area().Deleted(), n == 7 || n == 11) << n;
  }
  ASSERT_TRUE(Area().GoTo(10).ok());
  EXPECT_EQ(Area().FieldGet("AREA")->substr(0, 24), "   indented area name   ");
  EXPECT_EQ(Area().FieldGet("AREA")->size(), 60u);
}

TEST_F(FixtureTables, EveryFixtureTableWalksInFull) {
  struct Case {
    const char* folder;
    const char* table;
    std::uint32_t records;
    std::uint32_t deleted;
  };
  const Case cases[] = {{"cdx-basic", "AREAS95.DBF", 12, 2},
                        {"cdx-extra-tags", "EXTRA.DBF", 10, 1},
                        {"cdx-large", "MSGLARGE.DBF", 20000, 368},
                        {"cdx-large-reindexed", "MSGLARGE.DBF", 20000, 368}};
  for (const Case& c : cases) {
    TempDirectory here;
    CopyFixture(here, c.folder);
    ASSERT_TRUE(areas.Use(here.Path(c.table), "", true, OpenMode::kReadOnly).ok()) << c.folder;
    std::uint32_t seen = 0, deleted = 0;
    ASSERT_TRUE(Area().GoTop().ok());
    while (!Area().Eof()) {
      ++seen;
      deleted += Area().Deleted();
      ASSERT_TRUE(Area().Skip(1).ok());
    }
    EXPECT_EQ(seen, c.records) << c.folder;
    EXPECT_EQ(deleted, c.deleted) << c.folder;
    ASSERT_TRUE(areas.Close(false).ok());
  }
}

// The record order of each tag as the fixture's expected-orders.txt lists it.
std::map<std::string, std::vector<std::uint32_t>> ExpectedOrders(const std::string& folder) {
  std::ifstream in(std::string(DORVA_FIXTURES_DIR) + "/" + folder + "/expected-orders.txt");
  std::map<std::string, std::vector<std::uint32_t>> orders;
  std::vector<std::uint32_t>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[tag ", 0) == 0) {
      current = &orders[line.substr(5, line.find(' ', 5) - 5)];
    } else if (current && !line.empty() && line[0] >= '0' && line[0] <= '9') {
      std::istringstream fields(line);
      std::uint32_t position = 0, record = 0;
      fields >> position >> record;
      current->push_back(record);
    }
  }
  return orders;
}

TEST_F(FixtureTables, EveryTagWalksInTheExpectedOrder) {
  const std::pair<const char*, const char*> cases[] = {{"cdx-basic", "AREAS95"},
                                                       {"cdx-extra-tags", "EXTRA"},
                                                       {"cdx-large", "MSGLARGE"},
                                                       {"cdx-large-reindexed", "MSGLARGE"}};
  for (const auto& [folder, table] : cases) {
    TempDirectory here;
    CopyFixture(here, folder);
    const auto expected = ExpectedOrders(folder);
    ASSERT_GE(expected.size(), 2u) << folder;
    ASSERT_TRUE(areas.Use(here.Path(std::string(table) + ".DBF"), "", true).ok());
    ASSERT_TRUE(Area().SetIndex(here.Path(std::string(table) + ".CDX"), "").ok()) << folder;
    std::vector<std::string> names;
    for (const TagInfo& tag : Area().index()->Tags()) names.push_back(tag.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << folder;
    for (const auto& [tag, order] : expected) {
      ASSERT_TRUE(Area().SetTagTo(tag).ok());
      ASSERT_GT(Area().order(), 0) << folder << " " << tag;
      std::vector<std::uint32_t> walked;
      ASSERT_TRUE(Area().GoTop().ok());
      while (!Area().Eof()) {
        walked.push_back(Area().RecordNumber());
        ASSERT_TRUE(Area().Skip(1).ok());
      }
      EXPECT_EQ(walked, order) << folder << " " << tag;
    }
    // Numbered in tag-directory order, not in the order the tags were made.
    ASSERT_TRUE(Area().SetOrder(1).ok());
    EXPECT_EQ(Area().index()->Tags()[0].name, names.front());
    ASSERT_TRUE(areas.Close(false).ok());
  }
}

// The install sample's message bases: every record, and every memo read in full. The memos
// are imploded streams: a literal coding byte (0 or 1) and a dictionary size byte (4 to 6).
TEST_F(FixtureTables, InstallSampleMemosReadInFull) {
  const std::filesystem::path base =
      std::filesystem::path(DORVA_FIXTURES_DIR) / "install-sample/install/BASE";
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    std::filesystem::copy_file(entry.path(), dir.Path(entry.path().filename().string()));
  }
  struct Case {
    const char* table;
    std::uint32_t records;
    std::uint32_t deleted;
    bool attachments;
  };
  const Case cases[] = {{"NETMAIL.DBF", 12, 2, true},
                        {"TECH.DBF", 9, 1, false},
                        {"RUSSIAN.DBF", 10, 1, true},
                        {"ARCHIVE.DBF", 3, 0, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(areas.Use(dir.Path(c.table), "", true, OpenMode::kReadOnly).ok()) << c.table;
    std::uint32_t deleted = 0, memos = 0;
    for (std::uint32_t n = 1; n <= Area().table().record_count(); ++n) {
      ASSERT_TRUE(Area().GoTo(n).ok());
      deleted += Area().Deleted();
      for (const char* field : {"TEXT", "ATTACHME"}) {
        if (!Area().FieldExists(field)) continue;
        auto length = Area().MemoLength(field);
        ASSERT_TRUE(length.ok()) << c.table << " " << n << " " << length.status().message();
        if (*length == 0) continue;
        std::vector<std::uint8_t> bytes(*length + 10);
        auto got = Area().MemoRead(field, bytes);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(*got, *length);
        EXPECT_LE(bytes[0], 1) << c.table << " " << n << " " << field;
        EXPECT_GE(bytes[1], 4) << c.table << " " << n << " " << field;
        EXPECT_LE(bytes[1], 6) << c.table << " " << n << " " << field;
        ++memos;
      }
    }
    EXPECT_EQ(Area().table().record_count(), c.records) << c.table;
    EXPECT_EQ(deleted, c.deleted) << c.table;
    EXPECT_GT(memos, c.records / 2) << c.table;
    EXPECT_EQ(Area().FieldExists("ATTACHME"), c.attachments) << c.table;
    ASSERT_TRUE(areas.Close(false).ok());
  }
}

}  // namespace
}  // namespace dorva::xbase
