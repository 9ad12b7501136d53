#include "platform/xbase/table_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

// A table with one memo field, made by the engine, then given another version byte.
std::string TableWithMemo(MemoryFileSystem& fs, std::uint8_t version, std::string_view reference) {
  EXPECT_TRUE(DbfFile::Create(fs, "/d/MADE.DBF", {{"NOTE", 'M', 10, 0}}, Date{2024, 1, 2}).ok());
  std::string bytes = fs.Contents("/d/MADE.DBF");
  EXPECT_TRUE(fs.Delete("/d/MADE.DBF").ok());
  bytes[0] = static_cast<char>(version);
  bytes[4] = 1;      // one record
  bytes.pop_back();  // the end-of-file mark goes behind the record
  return bytes + " " + std::string(reference) + "\x1A";
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(TableReader, FindsTheMemoFileWhateverItsCaseAndKind) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.MakeDirectory("/d").ok());
  // FoxPro: filters.DBF beside FILTERS.FPT, whose memo sits in block 8 of 64 bytes.
  fs.AddFile("/d/filters.DBF", TableWithMemo(fs, 0xF5, "         8"));
  std::string fpt(512, '\0');
  fpt[3] = 9;
  fpt[7] = 64;
  fpt += std::string("\0\0\0\1\0\0\0\5hello", 13);
  fs.AddFile("/d/FILTERS.FPT", fpt);
  // dBASE III: a .dbt memo (512-byte blocks) that ends at 1A; no .fpt beside it.
  fs.AddFile("/d/old.dbf", TableWithMemo(fs, 0x83, "         1"));
  fs.AddFile("/d/Old.DBT", std::string(512, '\0') + "dBASE III memo\x1A\x1A");
  // dBASE IV: the block header gives the length, the 8 header bytes counted in.
  fs.AddFile("/d/four.dbf", TableWithMemo(fs, 0x8B, "         1"));
  fs.AddFile("/d/four.dbt", std::string(512, '\0') +
                                std::string("\xFF\xFF\x08\x00\x0C\x00\x00\x00", 8) + "four" +
                                "left over");

  const std::pair<const char*, const char*> cases[] = {
      {"/d/filters.DBF", "hello"}, {"/d/old.dbf", "dBASE III memo"}, {"/d/four.dbf", "four"}};
  for (const auto& [table, memo] : cases) {
    SCOPED_TRACE(table);
    auto reader = TableReader::Open(fs, table);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    std::vector<std::uint8_t> record((*reader)->table().record_length());
    ASSERT_TRUE((*reader)->Read(1, record).ok());
    const FieldValue reference = (*reader)->layout().Value(0, record);
    auto bytes = (*reader)->Memo(reference.block);
    ASSERT_TRUE(bytes.ok()) << bytes.status().message();
    EXPECT_EQ(Text(*bytes), memo);
  }
}

// A table whose memo file is gone still gives its records; every memo is none.
TEST(TableReader, AMissingMemoFileIsNamedAndItsMemosAreNone) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.MakeDirectory("/d").ok());
  fs.AddFile("/d/gone.dbf", TableWithMemo(fs, 0x83, "         1"));
  auto reader = TableReader::Open(fs, "/d/gone.dbf");
  ASSERT_TRUE(reader.ok()) << reader.status().message();
  EXPECT_EQ((*reader)->missing_memo_path(), "/d/gone.dbt");
  EXPECT_EQ((*reader)->memo_path(), "");
  std::vector<std::uint8_t> record((*reader)->table().record_length());
  ASSERT_TRUE((*reader)->Read(1, record).ok());
  auto bytes = (*reader)->Memo((*reader)->layout().Value(0, record).block);
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(bytes->empty());
}

}  // namespace
}  // namespace dorva::xbase
