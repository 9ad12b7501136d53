// Indexes we write, read back by Debian's XBase::Index: every tag must walk in the order we
// meant, for large generated tables, awkward keys, numeric keys and an empty tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/cdx_keys.h"
#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {


struct GeneratedTag {
  TagInfo info;
  std::vector<KeyEntry> entries;
};

// Subjects of one to seven words, Latin or CP866 letters, with repeats, empty values and
// leading blanks, as message bases hold them.
std::string RandomText(std::mt19937& random, int width) {
  static const std::string kLatin = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  const int roll = static_cast<int>(random() % 100);
  if (roll < 2) return std::string(static_cast<std::size_t>(width), ' ');
  if (roll < 6) text = "  ";
  if (roll < 20) text += "RE: ";
  const int words = 1 + static_cast<int>(random() % 7);
  const bool cyrillic = random() % 3 == 0;
  for (int w = 0; w < words; ++w) {
    const int letters = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < letters; ++i) {
      text += cyrillic ? static_cast<char>(0x80 + random() % 0x72)
                       : kLatin[random() % kLatin.size()];
    }
    text += ' ';
  }
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

GeneratedTag TextTag(const std::string& name, int width, std::uint32_t records, unsigned seed,
                     int distinct = 0) {
  std::mt19937 random(seed);
  GeneratedTag tag;
  tag.info = {name, "UPPER(" + name + ")", "", width, KeyType::kCharacter, false, false};
  std::vector<std::string> pool;
  for (int i = 0; i < distinct; ++i) pool.push_back(RandomText(random, width));
  for (std::uint32_t r = 1; r <= records; ++r) {
    tag.entries.push_back({distinct > 0 ? pool[random() % pool.size()] : RandomText(random, width), r});
  }
  return tag;
}

std::vector<KeyEntry> Sorted(std::vector<KeyEntry> entries) {
  std::sort(entries.begin(), entries.end(), cdx::EntryLess);
  return entries;
}

// Writes the tags to a real file, then compares XBase's orders and ours with the sorted keys.
void ExpectOrdersAgree(const std::string& name, const std::vector<GeneratedTag>& tags) {
  MemoryFileSystem fs;
  auto created = CompoundIndex::Create(fs, "GEN.CDX");
  ASSERT_TRUE(created.ok());
  auto& index = **created;
  for (const auto& tag : tags) ASSERT_TRUE(index.BuildTag(tag.info, tag.entries).ok()) << tag.info.name;
  ASSERT_TRUE(index.Flush(false).ok());

  const std::string path = testing::ScratchDir("cdx_oracle_" + name) + "/GEN.CDX";
  testing::WriteBytes(path, testing::FileBytes(fs, "GEN.CDX"));
  std::vector<testing::OracleTag> oracle_tags;
  std::vector<bool> numeric;
  for (const auto& info : index.Tags()) {
    oracle_tags.push_back({info.name, info.key_type == KeyType::kNumeric});
    numeric.push_back(info.key_type == KeyType::kNumeric);
  }
  EXPECT_EQ(testing::CheckBulkLayout(testing::FileBytes(fs, "GEN.CDX"), numeric), "") << name;
  const auto oracle = testing::XBaseOrders(path, oracle_tags);
  ASSERT_EQ(oracle.size(), tags.size()) << name;

  auto reopened = CompoundIndex::Open(fs, "GEN.CDX");
  ASSERT_TRUE(reopened.ok()) << reopened.status().message();
  for (std::size_t t = 0; t < oracle_tags.size(); ++t) {
    const auto& tag = *std::find_if(tags.begin(), tags.end(), [&](const GeneratedTag& g) {
      return g.info.name == oracle_tags[t].name;
    });
    const auto want = testing::Records(Sorted(tag.entries));
    EXPECT_EQ(oracle[t], want) << name << " " << tag.info.name;
    ASSERT_TRUE((*reopened)->SetKeyType(tag.info.name, tag.info.key_type).ok());
    auto ours = (*reopened)->ReadTag(tag.info.name);
    ASSERT_TRUE(ours.ok()) << ours.status().message();
    EXPECT_EQ(*ours, Sorted(tag.entries)) << name << " " << tag.info.name;
  }
}

TEST(CdxOracle, MillionRecordTag) {
  ExpectOrdersAgree("million", {TextTag("BIG", 52, 1'000'000, 1)});
}

TEST(CdxOracle, MessageBaseOfTwentyThousand) {
  ExpectOrdersAgree("twenty", {TextTag("SUBJ", 52, 20'000, 2), TextTag("FROM", 25, 20'000, 3)});
}

TEST(CdxOracle, AwkwardKeys) {
  GeneratedTag edge;
  edge.info = {"EDGE", "UPPER(EDGE)", "", 20, KeyType::kCharacter, false, false};
  const std::vector<std::string> keys = {"", "", "  LEAD", "ABC", "ABC", "ABC  X", "\x8F\x90",
                                         "\xF0", "\xF1", "Z", "\xFF\xFF", " ", "A\x01"};
  std::uint32_t record = 1;
  for (int round = 0; round < 60; ++round) {
    for (auto key : keys) {
      key.resize(20, ' ');
      edge.entries.push_back({key, record++});
    }
  }
  GeneratedTag equal = TextTag("EQUAL", 30, 5'000, 4, 3);
  GeneratedTag empty;
  empty.info = {"EMPTY", "UPPER(EMPTY)", "", 10, KeyType::kCharacter, false, false};
  GeneratedTag number;
  number.info = {"BYNUM", "NUM", "", 8, KeyType::kNumeric, false, false};
  std::mt19937 random(5);
  for (std::uint32_t r = 1; r <= 3'000; ++r) {
    number.entries.push_back({NumericKey(static_cast<double>(static_cast<int>(random() % 2001) - 1000)), r});
  }
  GeneratedTag wide = TextTag("WIDE", 240, 300, 6);
  ExpectOrdersAgree("awkward", {edge, equal, empty, number, wide});
}

TEST(CdxOracle, UniqueDescendingAndForTags) {
  MemoryFileSystem fs;
  auto index = std::move(CompoundIndex::Create(fs, "OPT.CDX").value());
  const std::vector<KeyEntry> keys = {{"x", 1}, {"x", 2}, {"y", 3}, {"z", 4}, {"x", 5}};
  TagInfo uniq{"UNIQ", "CODE", "", 1, KeyType::kCharacter, true, false};
  TagInfo desc{"DESC", "CODE", "", 1, KeyType::kCharacter, false, true};
  TagInfo beta{"BETA", "CODE", "NUM > 1", 1, KeyType::kCharacter, false, false};
  for (const auto& info : {uniq, desc, beta}) ASSERT_TRUE(index->BuildTag(info, keys).ok());
  ASSERT_TRUE(index->Flush(false).ok());
  const std::string path = testing::ScratchDir("cdx_oracle_options") + "/OPT.CDX";
  testing::WriteBytes(path, testing::FileBytes(fs, "OPT.CDX"));
  // XBase walks the stored order: ascending even for a descending tag.
  const auto oracle = testing::XBaseOrders(path, {{"UNIQ", false}, {"DESC", false}, {"BETA", false}});
  using Order = std::vector<std::uint32_t>;
  ASSERT_EQ(oracle.size(), 3u);
  EXPECT_EQ(oracle[0], (Order{1, 3, 4}));
  EXPECT_EQ(oracle[1], (Order{1, 2, 5, 3, 4}));
  EXPECT_EQ(oracle[2], (Order{1, 2, 5, 3, 4}));
}

TEST(CdxOracle, KeysKeptCurrentByInsertAndRemove) {
  MemoryFileSystem fs;
  auto created = CompoundIndex::Create(fs, "CUR.CDX");
  ASSERT_TRUE(created.ok());
  auto& index = **created;
  const GeneratedTag subj = TextTag("SUBJ", 52, 30'000, 8);
  ASSERT_TRUE(index.BuildTag(subj.info, {}).ok());
  std::vector<KeyEntry> model;
  std::mt19937 random(9);
  for (const auto& entry : subj.entries) {
    ASSERT_TRUE(index.Insert("subj", entry).ok());
    model.push_back(entry);
    if (random() % 4 == 0) {
      const std::size_t victim = random() % model.size();
      ASSERT_TRUE(index.Remove("SUBJ", model[victim]).ok());
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(victim));
    }
  }
  ASSERT_TRUE(index.Flush(false).ok());
  const std::string path = testing::ScratchDir("cdx_oracle_current") + "/CUR.CDX";
  testing::WriteBytes(path, testing::FileBytes(fs, "CUR.CDX"));
  const auto oracle = testing::XBaseOrders(path, {{"SUBJ", false}});
  ASSERT_EQ(oracle.size(), 1u);
  EXPECT_EQ(oracle[0], testing::Records(Sorted(model)));
}

}  // namespace
}  // namespace dorva::xbase
