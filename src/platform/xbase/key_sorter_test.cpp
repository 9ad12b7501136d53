// Keys sorted in bounded memory against plain references: the sorter's output against a
// sort of everything in memory, and index files built through runs in a scratch file
// against the same files built in memory, byte for byte; the scratch file's life; a failed
// run write or read leaves the index as it was and no scratch file behind.
#include "platform/xbase/key_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

constexpr char kIndex[] = "/KEYS.CDX";
// Small enough that a few thousand keys make many runs.
constexpr std::size_t kSmallMemory = 4096;

std::vector<KeyEntry> Walked(RowStream& stream, std::size_t key_length) {
  std::vector<KeyEntry> entries;
  EXPECT_TRUE(ForEachRow(stream, key_length + 4, [&](const std::uint8_t* row) {
                entries.push_back({std::string(reinterpret_cast<const char*>(row), key_length),
                                   RowRecord(row, key_length)});
              }).ok());
  return entries;
}

KeySorter Filled(const std::vector<KeyEntry>& entries, int width, bool unique, std::size_t memory,
                 std::shared_ptr<ScratchFile> scratch) {
  KeySorter sorter(width, unique, memory, std::move(scratch));
  for (const KeyEntry& e : entries) sorter.Add(e.key, e.record);
  return sorter;
}

TEST(KeySorter, GivesWhatASortInMemoryGivesWhateverItsMemory) {
  struct Case {
    const char* what;
    std::vector<KeyEntry> entries;
    bool unique;
    std::size_t memory;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, false, kSmallMemory},
      {"all held", testing::GeneratedKeys(3'000, 6, 3, 2'000, 1), false, std::size_t{1} << 20},
      {"a few runs", testing::GeneratedKeys(3'000, 6, 3, 2'000, 2), false, 32 * 1024},
      {"one run a block of rows", testing::GeneratedKeys(3'000, 6, 3, 2'000, 3), false,
       kSmallMemory},
      {"unique over runs keeps the lowest record", testing::GeneratedKeys(3'000, 3, 3, 2'000, 4),
       true, kSmallMemory},
      {"repeats of key and record across runs", testing::GeneratedKeys(4'000, 2, 2, 30, 5), false,
       kSmallMemory},
      {"runs merged in groups first", testing::GeneratedKeys(80'000, 4, 4, 100'000, 6), false,
       1024},
      {"unique, runs merged in groups first", testing::GeneratedKeys(80'000, 4, 4, 100'000, 7),
       true, 1024},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    const auto scratch = ScratchFile::For(fs, kIndex);
    KeySorter sorter =
        Filled(c.entries, c.entries.empty() ? 4 : static_cast<int>(c.entries[0].key.size()),
               c.unique, c.memory, scratch);
    EXPECT_EQ(sorter.size(), c.entries.size()) << c.what;
    Result<SortedKeys> sorted = sorter.Finish();
    ASSERT_TRUE(sorted.ok()) << c.what;
    const std::vector<KeyEntry> expected = testing::SortedDistinct(c.entries, c.unique);
    const auto stream = sorted->Open(64 * 1024);
    EXPECT_EQ(Walked(*stream, sorted->key_length()), expected) << c.what;
    std::uint32_t max = 0;
    for (const KeyEntry& e : expected) max = std::max(max, e.record);
    EXPECT_EQ(sorted->max_record(), max) << c.what;
    if (c.unique) {
      EXPECT_EQ(sorted->size(), expected.size()) << c.what;
    }
    EXPECT_EQ(sorted->spilled(), fs.Exists(scratch->path())) << c.what;
    EXPECT_EQ(sorter.size(), 0u) << c.what;
  }
}

TEST(ScratchFile, IsMadeFreshAndGoesWithTheLastRunHeld) {
  MemoryFileSystem fs;
  fs.AddFile("/TARGET", "kept");
  fs.AddLink("/KEYS.CDX~K", "/TARGET");
  const auto scratch = ScratchFile::For(fs, kIndex);
  std::optional<SortedKeys> first, second;
  {
    Result<SortedKeys> sorted =
        Filled(testing::GeneratedKeys(1'000, 8, 4, 500, 8), 8, false, kSmallMemory, scratch)
            .Finish();
    ASSERT_TRUE(sorted.ok());
    first.emplace(std::move(*sorted));
  }
  // A link at the name is taken away, never written through.
  EXPECT_FALSE(fs.IsLink("/KEYS.CDX~K"));
  EXPECT_EQ(fs.Contents("/TARGET"), "kept");
  second.emplace(
      Filled(testing::GeneratedKeys(1'000, 8, 4, 500, 9), 8, false, kSmallMemory, scratch)
          .Finish()
          .value());
  first.reset();
  EXPECT_TRUE(fs.Exists("/KEYS.CDX~K"));
  second.reset();
  EXPECT_FALSE(fs.Exists("/KEYS.CDX~K"));

  // Another file of that name is left alone, and the keys cannot be put aside.
  fs.AddFile("/KEYS.CDX~K", "someone's");
  Result<SortedKeys> refused =
      Filled(testing::GeneratedKeys(1'000, 8, 4, 500, 10), 8, false, kSmallMemory, scratch)
          .Finish();
  EXPECT_EQ(refused.status().os_error(), EEXIST);
  EXPECT_EQ(fs.Contents("/KEYS.CDX~K"), "someone's");

  // What a stopped process left is cleared when the index is next opened or created.
  ASSERT_TRUE(CompoundIndex::Create(fs, kIndex).ok());
  EXPECT_FALSE(fs.Exists("/KEYS.CDX~K"));
  fs.AddFile("/KEYS.CDX~K", "left over");
  ASSERT_TRUE(CompoundIndex::Open(fs, kIndex).ok());
  EXPECT_FALSE(fs.Exists("/KEYS.CDX~K"));
}

// One index's tags built and changed in bulk, with keys in memory or through runs.
struct Build {
  std::vector<std::uint8_t> file;
  std::vector<std::vector<KeyEntry>> tags;
};

const TagInfo kPlain{"PLAIN", "PLAIN", "", 6, KeyType::kCharacter, false, false};
const TagInfo kUnique{"UNIQ", "UNIQ", "", 3, KeyType::kCharacter, true, false};
const TagInfo kDescending{"DOWN", "DOWN", "", 5, KeyType::kCharacter, false, true};

SortedKeys Sorted(CompoundIndex& index, const TagInfo& tag, const std::vector<KeyEntry>& entries) {
  KeySorter sorter = index.Sorter(tag.key_length, tag.unique, index.key_memory());
  for (const KeyEntry& e : entries) sorter.Add(e.key, e.record);
  return sorter.Finish().value();
}

Build BuildAndChange(std::size_t key_memory, unsigned seed) {
  MemoryFileSystem fs;
  Build build;
  auto index = CompoundIndex::Create(fs, kIndex, key_memory).value();
  const TagInfo tags[] = {kPlain, kUnique, kDescending};
  for (const TagInfo& tag : tags) {
    const auto keys = testing::GeneratedKeys(2'500, tag.key_length, 3, 3'000, seed++);
    EXPECT_TRUE(index->BuildTag(tag, Sorted(*index, tag, keys)).ok()) << tag.name;
  }
  // Keys added before the first write join the runs; after it, the file's keys.
  EXPECT_TRUE(index
                  ->AddKeys("PLAIN", Sorted(*index, kPlain,
                                            testing::GeneratedKeys(900, 6, 3, 3'000, seed++)))
                  .ok());
  EXPECT_TRUE(index->Flush(false).ok());
  EXPECT_FALSE(fs.Exists(ScratchFile::PathFor(kIndex)));
  index->ReleaseKeys();
  for (const TagInfo& tag : tags) {
    const auto keys = testing::GeneratedKeys(1'200, tag.key_length, 3, 3'500, seed++);
    EXPECT_TRUE(index->AddKeys(tag.name, Sorted(*index, tag, keys)).ok()) << tag.name;
  }
  EXPECT_TRUE(index
                  ->AddKeys("UNIQ", Sorted(*index, kUnique,
                                           testing::GeneratedKeys(700, 3, 4, 3'500, seed++)))
                  .ok());
  EXPECT_TRUE(index->Insert("DOWN", {"ZZZZZ", 4'000}).ok());
  EXPECT_TRUE(index->Flush(true).ok());
  EXPECT_FALSE(fs.Exists(ScratchFile::PathFor(kIndex)));
  build.file = testing::FileBytes(fs, kIndex);
  for (const TagInfo& tag : tags) build.tags.push_back(index->ReadTag(tag.name).value());
  return build;
}

TEST(SpilledIndex, WritesTheBytesAnIndexHeldInMemoryWrites) {
  for (const unsigned seed : {20u, 40u}) {
    const Build held = BuildAndChange(kKeyMemory, seed);
    const Build spilled = BuildAndChange(kSmallMemory, seed);
    EXPECT_EQ(spilled.tags, held.tags) << seed;
    EXPECT_TRUE(spilled.file == held.file) << seed;
    EXPECT_EQ(testing::CheckBulkLayout(spilled.file, {false, false, false}), "");
  }
}

// A tree of thousands of leaves laid out past the key memory puts its leaves' entries aside
// in the scratch file too, and reads them back for the level above.
TEST(SpilledIndex, ATreeOfManyLeavesIsTheSameBytesWithItsLeafEntriesPutAside) {
  const std::vector<KeyEntry> keys = testing::GeneratedKeys(60'000, 40, 26, 60'000, 60);
  std::vector<std::uint8_t> files[2];
  for (int small = 0; small < 2; ++small) {
    MemoryFileSystem fs;
    auto index = CompoundIndex::Create(fs, kIndex, small ? kSmallMemory : kKeyMemory).value();
    const TagInfo wide{"WIDE", "WIDE", "", 40, KeyType::kCharacter, false, false};
    ASSERT_TRUE(index->BuildTag(wide, Sorted(*index, wide, keys)).ok());
    ASSERT_TRUE(index->Flush(true).ok());
    EXPECT_EQ(index->ReadTag("WIDE").value(), testing::SortedDistinct(keys, false));
    EXPECT_FALSE(fs.Exists(ScratchFile::PathFor(kIndex)));
    files[small] = testing::FileBytes(fs, kIndex);
  }
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(testing::CheckBulkLayout(files[1], {false}), "");
}

// A tag's runs that cannot be written, or read back while the index is written: the call
// fails, the index file keeps its bytes, and neither a scratch file nor a draft is left.
TEST(SpilledIndex, AFailedRunLeavesTheIndexAsItWas) {
  const std::string scratch = ScratchFile::PathFor(kIndex);
  for (const auto kind : {FaultingFileSystem::Call::kCreate, FaultingFileSystem::Call::kWrite,
                          FaultingFileSystem::Call::kRead}) {
    MemoryFileSystem disk;
    {
      auto index = CompoundIndex::Create(disk, kIndex).value();
      ASSERT_TRUE(index->BuildTag(kPlain, testing::GeneratedKeys(100, 6, 3, 100, 50)).ok());
      ASSERT_TRUE(index->Flush(true).ok());
    }
    const auto before = testing::FileBytes(disk, kIndex);
    FaultingFileSystem faults(disk);
    faults.FailOn(kind, scratch, ENOSPC);
    auto index = CompoundIndex::Open(faults, kIndex, OpenMode::kReadWrite, kSmallMemory).value();
    KeySorter sorter = index->Sorter(6, false, index->key_memory());
    for (const KeyEntry& e : testing::GeneratedKeys(2'000, 6, 3, 2'000, 51))
      sorter.Add(e.key, e.record);
    Result<SortedKeys> sorted = sorter.Finish();
    Status status = sorted.ok() ? index->AddKeys("PLAIN", std::move(*sorted)) : sorted.status();
    if (status.ok()) status = index->Flush(true);
    EXPECT_EQ(status.os_error(), ENOSPC) << static_cast<int>(kind);
    index.reset();
    EXPECT_TRUE(testing::FileBytes(disk, kIndex) == before) << static_cast<int>(kind);
    EXPECT_FALSE(disk.Exists(scratch)) << static_cast<int>(kind);
    EXPECT_FALSE(disk.Exists(std::string(kIndex) + "~")) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace dorva::xbase
