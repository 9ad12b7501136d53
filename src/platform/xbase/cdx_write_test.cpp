// What BuildTag, Insert, Remove and Flush put into the file, byte for byte where the layout
// fixes the bytes, and how tags are named, replaced and kept current.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Pad(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

TagInfo CharacterTag(const std::string& name, int width) {
  return {name, "UPPER(" + name + ")", "", width, KeyType::kCharacter, false, false};
}

std::unique_ptr<CompoundIndex> CreateIndex(MemoryFileSystem& fs, const std::string& path) {
  auto created = CompoundIndex::Create(fs, path);
  EXPECT_TRUE(created.ok()) << created.status().message();
  return std::move(*created);
}

Bytes Slice(const Bytes& file, std::size_t at, std::size_t n) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(CdxWrite, OneRecordFileHasTheKnownBytes) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "S1.CDX");
  TagInfo info = CharacterTag("NAME", 20);
  info.name = "name";
  ASSERT_TRUE(index->BuildTag(info, {{Pad("HELLO", 20), 1}}).ok());
  ASSERT_TRUE(index->Flush(true).ok());
  const Bytes file = testing::FileBytes(fs, "S1.CDX");
  ASSERT_EQ(file.size(), 3072u);

  // Directory header, its pool offsets, and its one leaf entry: NAME at header 0x600.
  EXPECT_EQ(Slice(file, 0, 16), (Bytes{0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x00, 0xE0, 0x01}));
  EXPECT_EQ(Slice(file, 502, 10), (Bytes{0, 0, 1, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Slice(file, 0x400, 27),
            (Bytes{0x03, 0, 0x01, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE1, 0x01,
                   0xFF, 0xFF, 0, 0, 0x0F, 0x0F, 0x10, 0x04, 0x04, 0x03, 0x00, 0x06, 0x60}));
  EXPECT_EQ(Slice(file, 0x5FC, 4), (Bytes{'N', 'A', 'M', 'E'}));

  // Tag header: root 0xA00, key length 20, options 0x60, signature, pool "UPPER(NAME)".
  EXPECT_EQ(Slice(file, 0x600, 16), (Bytes{0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x00, 0x60, 0x01}));
  EXPECT_EQ(Slice(file, 0x600 + 502, 10), (Bytes{0, 0, 12, 0, 1, 0, 0, 0, 12, 0}));
  const std::string pool(file.begin() + 0x800, file.begin() + 0x800 + 13);
  EXPECT_EQ(pool, std::string("UPPER(NAME)\0\0", 13));

  // The root leaf: one entry, record 1, duplicate 0, trailing 15; HELLO at the page end.
  EXPECT_EQ(Slice(file, 0xA00, 27),
            (Bytes{0x03, 0, 0x01, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x01,
                   0xFF, 0x3F, 0, 0, 0x1F, 0x1F, 0x0E, 0x05, 0x05, 0x03, 0x01, 0x00, 0x78}));
  EXPECT_EQ(Slice(file, 0xBFB, 5), (Bytes{'H', 'E', 'L', 'L', 'O'}));
}

TEST(CdxWrite, LeafCountsFollowThePreviousKeyAndTheFill) {
  struct Case { const char* key; std::uint32_t record; int duplicate; int trailing; };
  const Case cases[] = {{"", 3, 0, 20},       {"", 11, 0, 20},   {"  LEAD", 1, 2, 14},
                        {"ABC", 2, 0, 17},    {"ABC", 4, 3, 17}, {"ABC  X", 5, 5, 14},
                        {"ABCD", 6, 3, 16}};
  std::vector<KeyEntry> entries;
  for (const auto& c : cases) entries.push_back({Pad(c.key, 20), c.record});
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "MISC.CDX");
  ASSERT_TRUE(index->BuildTag(CharacterTag("MISC", 20), entries).ok());
  ASSERT_TRUE(index->Flush(false).ok());
  const Bytes file = testing::FileBytes(fs, "MISC.CDX");
  const std::uint8_t* leaf = file.data() + 0xA00;
  ASSERT_EQ(cdx::Le16(leaf + 2), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::uint32_t bits = cdx::Le32(leaf + 24 + 3 * i) & 0xFFFFFF;
    EXPECT_EQ(bits & 0x3FFF, cases[i].record) << i;
    EXPECT_EQ(static_cast<int>(bits >> 14 & 31), cases[i].duplicate) << cases[i].key;
    EXPECT_EQ(static_cast<int>(bits >> 19 & 31), cases[i].trailing) << cases[i].key;
  }
}

TEST(CdxWrite, OptionsUniqueDescendingAndFor) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "OPT.CDX");
  const std::vector<KeyEntry> keys = {{"x", 1}, {"x", 2}, {"y", 3}, {"z", 4}, {"x", 5}};
  TagInfo uniq = CharacterTag("UNIQ", 1);
  uniq.unique = true;
  TagInfo desc = CharacterTag("DESC", 1);
  desc.descending = true;
  TagInfo filtered = CharacterTag("BETA", 1);
  filtered.for_expression = "NUM > 1";
  for (const auto& info : {uniq, desc, filtered}) ASSERT_TRUE(index->BuildTag(info, keys).ok());
  ASSERT_TRUE(index->Insert("UNIQ", {"y", 6}).ok());
  ASSERT_TRUE(index->Flush(false).ok());

  auto reopened = CompoundIndex::Open(fs, "OPT.CDX");
  ASSERT_TRUE(reopened.ok());
  auto& again = **reopened;
  ASSERT_EQ(again.Tags().size(), 3u);
  EXPECT_EQ(again.Tags()[0].name, "BETA");
  EXPECT_EQ(again.Tags()[0].for_expression, "NUM > 1");
  EXPECT_TRUE(again.Tags()[1].descending);
  EXPECT_TRUE(again.Tags()[2].unique);
  EXPECT_EQ(testing::Records(again.ReadTag("UNIQ").value()), (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(testing::Records(again.ReadTag("DESC").value()), (std::vector<std::uint32_t>{4, 3, 5, 2, 1}));

  const Bytes file = testing::FileBytes(fs, "OPT.CDX");
  struct Case { std::uint32_t header; std::uint8_t options; std::uint16_t descending; };
  // Headers follow the directory in the order the tags were made: UNIQ, DESC, BETA.
  for (auto c : {Case{0x600, 0x61, 0}, {0xC00, 0x60, 1}, {0x1200, 0x68, 0}}) {
    EXPECT_EQ(file[c.header + 14], c.options) << c.header;
    EXPECT_EQ(cdx::Le16(file.data() + c.header + 502), c.descending) << c.header;
  }
  EXPECT_EQ(cdx::Le16(file.data() + 0x1200 + 504), 12);  // FOR starts after "UPPER(BETA)\0"
  EXPECT_EQ(cdx::Le16(file.data() + 0x1200 + 506), 8);
  EXPECT_EQ(std::string(file.begin() + 0x1400 + 12, file.begin() + 0x1400 + 20), std::string("NUM > 1\0", 8));
}

// Listed by name, numbered as they were made: a tag replaced keeps its number.
TEST(CdxWrite, TagsAreReplacedByNameAndKeptInNameOrder) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "T.CDX");
  for (const char* name : {"Zeta", "alpha", "MID", "beta"}) {
    ASSERT_TRUE(index->BuildTag(CharacterTag(name, 4), {{"KEY1", 1}}).ok());
  }
  ASSERT_TRUE(index->BuildTag(CharacterTag("ZETA", 4), {{"KEY2", 2}, {"KEY1", 1}}).ok());
  std::vector<std::string> names;
  for (const auto& tag : index->Tags()) names.push_back(tag.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA", "MID", "ZETA"}));
  EXPECT_EQ(testing::Records(index->ReadTag("zeta").value()), (std::vector<std::uint32_t>{1, 2}));
  ASSERT_TRUE(index->Flush(false).ok());
  auto reopened = CompoundIndex::Open(fs, "T.CDX");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)->Tags().size(), 4u);
  EXPECT_EQ((*reopened)->Tags()[3].name, "ZETA");
  std::vector<int> numbers;
  for (const auto& tag : (*reopened)->Tags()) numbers.push_back(tag.header_order);
  EXPECT_EQ(numbers, (std::vector<int>{2, 4, 3, 1}));  // ALPHA BETA MID ZETA
}

// A collation name is written where the header it came from had it, and read back from there.
TEST(CdxWrite, KeepsTheCollationATagNames) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "COLL.CDX");
  TagInfo info = CharacterTag("WHEN", 8);
  info.collation = {"PINYIN", 100};
  ASSERT_TRUE(index->BuildTag(info, {{"19960704", 1}}).ok());
  ASSERT_TRUE(index->BuildTag(CharacterTag("NAME", 4), {{"ABCD", 1}}).ok());
  ASSERT_TRUE(index->Flush(false).ok());
  const Bytes file = testing::FileBytes(fs, "COLL.CDX");
  EXPECT_EQ(std::string(file.begin() + 0x600 + 99, file.begin() + 0x600 + 107),
            std::string("\0PINYIN\0", 8));
  auto reopened = CompoundIndex::Open(fs, "COLL.CDX");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)->Tags()[0].collation, cdx::Collation{});  // NAME
  EXPECT_EQ((*reopened)->Tags()[1].collation, (cdx::Collation{"PINYIN", 100}));
}

TEST(CdxWrite, ManyTagsSpreadTheDirectoryOverSeveralPages) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "MANY.CDX");
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {
    names.push_back("TAG" + std::to_string(1000 + i * 7 % 150));
    ASSERT_TRUE(index->BuildTag(CharacterTag(names.back(), 6), {{Pad(names.back(), 6), 1}}).ok());
  }
  ASSERT_TRUE(index->Flush(false).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(testing::CheckBulkLayout(testing::FileBytes(fs, "MANY.CDX"), std::vector<bool>(150, false)), "");
  auto reopened = CompoundIndex::Open(fs, "MANY.CDX");
  ASSERT_TRUE(reopened.ok()) << reopened.status().message();
  ASSERT_EQ((*reopened)->Tags().size(), 150u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ((*reopened)->Tags()[i].name, names[i]);
    auto read = (*reopened)->ReadTag(names[i]);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->at(0).key, Pad(names[i], 6));
  }
}

TEST(CdxWrite, InsertAndRemoveMatchASortedModelAcrossFlushes) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "CUR.CDX");
  ASSERT_TRUE(index->BuildTag(CharacterTag("FROM", 6), {}).ok());
  std::set<std::pair<std::string, std::uint32_t>> model;
  std::mt19937 random(11);
  std::uint32_t next_record = 1;
  for (int step = 0; step < 20'000; ++step) {
    if (model.empty() || random() % 3 != 0) {
      const std::string key = Pad(std::string(1 + random() % 5, static_cast<char>('A' + random() % 4)), 6);
      ASSERT_TRUE(index->Insert("FROM", {key, next_record}).ok());
      model.insert({key, next_record++});
    } else {
      auto victim = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
      ASSERT_TRUE(index->Remove("FROM", {victim->first, victim->second}).ok());
      model.erase(victim);
    }
    if (step % 5'000 == 4'999) {
      ASSERT_TRUE(index->Flush(false).ok());
      auto reopened = CompoundIndex::Open(fs, "CUR.CDX");
      ASSERT_TRUE(reopened.ok()) << reopened.status().message();
      auto read = (*reopened)->ReadTag("FROM");
      ASSERT_TRUE(read.ok()) << read.status().message();
      std::vector<KeyEntry> want;
      for (const auto& [key, record] : model) want.push_back({key, record});
      ASSERT_EQ(*read, want) << step;
      EXPECT_EQ(testing::CheckBulkLayout(testing::FileBytes(fs, "CUR.CDX"), {false}), "");
    }
  }
}

TEST(CdxWrite, RefusesWhatTheLayoutCannotHold) {
  MemoryFileSystem fs;
  auto index = CreateIndex(fs, "BAD.CDX");
  TagInfo wide = CharacterTag("WIDE", 241);
  TagInfo long_name = CharacterTag("ELEVENCHARS", 4);
  TagInfo unnamed = CharacterTag("", 4);
  TagInfo long_expression = CharacterTag("X", 4);
  long_expression.key_expression.assign(400, 'A');
  long_expression.for_expression.assign(111, 'B');
  for (const auto& info : {wide, long_name, unnamed, long_expression}) {
    const auto status = index->BuildTag(info, {});
    EXPECT_FALSE(status.ok()) << info.name;
    EXPECT_EQ(status.message().rfind("BAD.CDX: ", 0), 0u) << status.message();
  }
  EXPECT_FALSE(index->BuildTag(CharacterTag("KEYS", 4), {{"ABC", 1}}).ok());
  EXPECT_FALSE(index->BuildTag(CharacterTag("KEYS", 4), {{"ABCD", 0}}).ok());
  ASSERT_TRUE(index->BuildTag(CharacterTag("KEYS", 4), {{"ABCD", 1}}).ok());
  EXPECT_FALSE(index->Insert("KEYS", {"ABCD", 1}).ok());
  EXPECT_FALSE(index->Insert("KEYS", {"ABCDE", 2}).ok());
  EXPECT_FALSE(index->Remove("KEYS", {"ABCD", 2}).ok());
  EXPECT_FALSE(index->Insert("NONE", {"ABCD", 2}).ok());
  EXPECT_FALSE(index->ReadTag("NONE").ok());
  EXPECT_TRUE(index->Remove("KEYS", {"ABCD", 1}).ok());
}

TEST(CdxWrite, CreateReplacesAnOldFileWithAnEmptyDirectory) {
  MemoryFileSystem fs;
  testing::PutFile(fs, "OLD.CDX", Bytes(10'000, 0xAB));
  auto index = CreateIndex(fs, "OLD.CDX");
  EXPECT_TRUE(index->Tags().empty());
  EXPECT_EQ(fs.Contents("OLD.CDX").size(), 1536u);
  auto reopened = CompoundIndex::Open(fs, "OLD.CDX");
  ASSERT_TRUE(reopened.ok()) << reopened.status().message();
  EXPECT_TRUE((*reopened)->Tags().empty());
}

TEST(CdxWrite, ReadOnlyFileReadsButRefusesChangesOnFlush) {
  MemoryFileSystem fs;
  {
    auto index = CreateIndex(fs, "RO.CDX");
    ASSERT_TRUE(index->BuildTag(CharacterTag("NAME", 4), {{"ABCD", 1}}).ok());
    ASSERT_TRUE(index->Flush(false).ok());
  }
  const Bytes before = testing::FileBytes(fs, "RO.CDX");
  fs.SetReadOnly("RO.CDX", true);
  EXPECT_FALSE(CompoundIndex::Create(fs, "RO.CDX").ok());
  auto opened = CompoundIndex::Open(fs, "RO.CDX");
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  auto& index = **opened;
  EXPECT_TRUE(index.Flush(true).ok()) << "nothing to write";
  ASSERT_TRUE(index.Insert("NAME", {"ABCE", 2}).ok());
  const auto status = index.Flush(false);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.os_error(), 0);
  EXPECT_EQ(status.message().rfind("RO.CDX: ", 0), 0u) << status.message();
  EXPECT_EQ(testing::FileBytes(fs, "RO.CDX"), before);
}

TEST(CdxWrite, UnchangedContentIsNotWrittenAgain) {
  MemoryFileSystem memory;
  {
    auto index = CreateIndex(memory, "SAME.CDX");
    ASSERT_TRUE(index->BuildTag(CharacterTag("NAME", 4), {{"ABCD", 1}, {"ABCE", 2}}).ok());
    ASSERT_TRUE(index->Flush(false).ok());
  }
  FaultingFileSystem fs(memory);
  auto opened = CompoundIndex::Open(fs, "SAME.CDX");
  ASSERT_TRUE(opened.ok());
  auto& index = **opened;
  ASSERT_TRUE(index.Remove("NAME", {"ABCD", 1}).ok());
  ASSERT_TRUE(index.Insert("NAME", {"ABCD", 1}).ok());
  // Flush reads the file to compare (one call); a write would be the next.
  fs.FailAt(fs.calls() + 2, EIO);
  EXPECT_TRUE(index.Flush(false).ok());
  ASSERT_TRUE(index.Insert("NAME", {"ABCF", 3}).ok());
  fs.FailAt(fs.calls() + 2, EIO);
  EXPECT_EQ(index.Flush(false).os_error(), EIO);
}

TEST(CdxWrite, FailedWriteIsReportedWithTheOsError) {
  MemoryFileSystem memory;
  FaultingFileSystem fs(memory);
  auto index = CreateIndex(memory, "FULL.CDX");
  index.reset();
  auto opened = CompoundIndex::Open(fs, "FULL.CDX");
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE((*opened)->BuildTag(CharacterTag("NAME", 4), {{"ABCD", 1}}).ok());
  const std::string before = memory.Contents("FULL.CDX");
  fs.FailAt(fs.calls() + 2, ENOSPC);  // the draft is created, its write fails
  const auto status = (*opened)->Flush(false);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.os_error(), ENOSPC);
  EXPECT_EQ(status.message(), "FULL.CDX: write failed");
  // The index on disk is the whole old one, and no draft is left beside it.
  EXPECT_EQ(memory.Contents("FULL.CDX"), before);
  EXPECT_FALSE(memory.Exists("FULL.CDX~"));
}

TEST(CdxWrite, AStoppedWriteLeavesTheOldIndexWholeOrNoIndex) {
  for (long stop = 1; stop <= 5; ++stop) {
    MemoryFileSystem memory;
    CreateIndex(memory, "STOP.CDX").reset();
    const std::string before = memory.Contents("STOP.CDX");
    FaultingFileSystem fs(memory);
    auto opened = CompoundIndex::Open(fs, "STOP.CDX");
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE((*opened)->BuildTag(CharacterTag("NAME", 4), {{"ABCD", 1}}).ok());
    fs.CrashAt(fs.calls() + stop);
    IgnoreResult((*opened)->Flush(false), "it fails at the stop; what it left is looked at next");
    opened->reset();
    if (!memory.Exists("STOP.CDX")) continue;  // stopped between the delete and the rename
    auto reopened = CompoundIndex::Open(memory, "STOP.CDX");
    ASSERT_TRUE(reopened.ok()) << "stop " << stop << ": " << reopened.status().message();
    const std::string after = memory.Contents("STOP.CDX");
    EXPECT_TRUE(after == before || (*reopened)->Tags().size() == 1) << "stop " << stop;
    EXPECT_FALSE(memory.Exists("STOP.CDX~")) << "stop " << stop;
  }
}

}  // namespace
}  // namespace dorva::xbase
