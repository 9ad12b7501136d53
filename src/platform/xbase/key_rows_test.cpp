// Bulk key handling against plain references: the in-place row sort against std::sort, and
// keys added in bulk against the sorted union of old and new.
#include "platform/xbase/key_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

std::vector<KeyEntry> Entries(const KeyRows& rows) {
  std::vector<KeyEntry> entries;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries.push_back({std::string(rows.Key(i)), rows.Record(i)});
  }
  return entries;
}

TEST(SortKeyRows, AgreesWithStdSort) {
  struct Case {
    const char* what;
    std::vector<KeyEntry> entries;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"one", {{"B", 2}}, false},
      {"small, repeated keys and records", testing::GeneratedKeys(200, 6, 2, 50, 1), false},
      {"unique keeps the lowest record", testing::GeneratedKeys(2'000, 3, 3, 100, 2), true},
      {"all keys equal", std::vector<KeyEntry>(5'000, {std::string(20, 'Q'), 7}), false},
      {"large enough for threads", testing::GeneratedKeys(150'000, 30, 26, 150'000, 3), false},
      {"large, unique", testing::GeneratedKeys(100'000, 8, 4, 1'000'000, 4), true},
      {"widest keys", testing::GeneratedKeys(3'000, 240, 2, 3'000, 5), false},
  };
  for (const Case& c : cases) {
    const int width = c.entries.empty() ? 4 : static_cast<int>(c.entries[0].key.size());
    KeyRows rows(width);
    for (const KeyEntry& e : c.entries) rows.Add(e.key, e.record);
    SortKeyRows(rows, c.unique);
    EXPECT_EQ(Entries(rows), testing::SortedDistinct(c.entries, c.unique)) << c.what;
  }
}

TEST(AddKeys, GivesTheSortedUnionOfHeldAndNewKeys) {
  for (const bool unique : {false, true}) {
    MemoryFileSystem fs;
    auto index = CompoundIndex::Create(fs, "ADD.CDX").value();
    const TagInfo info{"NAME", "NAME", "", 5, KeyType::kCharacter, unique, false};
    const std::vector<KeyEntry> held = testing::GeneratedKeys(3'000, 5, 3, 4'000, 6);
    const std::vector<KeyEntry> added = testing::GeneratedKeys(5'000, 5, 3, 4'000, 7);
    ASSERT_TRUE(index->BuildTag(info, held).ok());
    KeyRows rows(5);
    for (const KeyEntry& e : added) rows.Add(e.key, e.record);
    ASSERT_TRUE(index->AddKeys("name", std::move(rows)).ok());

    // A unique tag keeps the entry it held for a key value and ignores the new one.
    std::vector<KeyEntry> expected = testing::SortedDistinct(held, unique);
    for (const KeyEntry& e : testing::SortedDistinct(added, unique)) {
      const bool key_held = std::any_of(expected.begin(), expected.end(),
                                        [&](const KeyEntry& h) { return h.key == e.key; });
      if (!unique || !key_held) expected.push_back(e);
    }
    expected = testing::SortedDistinct(expected, false);
    EXPECT_EQ(index->ReadTag("NAME").value(), expected) << unique;
    ASSERT_TRUE(index->Flush(false).ok());
    index->ReleaseKeys();
    EXPECT_EQ(index->ReadTag("NAME").value(), expected) << "read back, unique " << unique;
  }
}

TEST(AddKeys, RefusesRowsOfAnotherWidthOrRecordZero) {
  MemoryFileSystem fs;
  auto index = CompoundIndex::Create(fs, "BAD.CDX").value();
  ASSERT_TRUE(index->BuildTag({"NAME", "NAME", "", 5, KeyType::kCharacter, false, false}, {}).ok());
  KeyRows narrow(4);
  narrow.Add("ABCD", 1);
  EXPECT_FALSE(index->AddKeys("NAME", std::move(narrow)).ok());
  KeyRows zero(5);
  zero.Add("ABCDE", 0);
  EXPECT_FALSE(index->AddKeys("NAME", std::move(zero)).ok());
  EXPECT_TRUE(index->ReadTag("NAME").value().empty());
}

}  // namespace
}  // namespace dorva::xbase
