// The indexes an independent engine wrote: every tag walks in the fixture's expected order,
// and tags rebuilt from the stored keys come out in that order too, for us and for
// Debian's XBase::Index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/xbase/compound_index.h"
#include "support/cdx_test_support.h"
#include "support/memory_file_system.h"

namespace dorva::xbase {
namespace {

using testing::ExpectedTag;

const std::string kFixtures = DORVA_FIXTURES_DIR "/";

struct Fixture {
  const char* dir;
  const char* table;
};
const Fixture kFixtureFiles[] = {{"cdx-basic", "AREAS95"},
                                 {"cdx-extra-tags", "EXTRA"},
                                 {"cdx-large", "MSGLARGE"},
                                 {"cdx-large-reindexed", "MSGLARGE"}};

std::unique_ptr<CompoundIndex> OpenCopy(MemoryFileSystem& fs, const std::string& source) {
  testing::PutFile(fs, "IN.CDX", testing::ReadBytes(source));
  auto opened = CompoundIndex::Open(fs, "IN.CDX");
  EXPECT_TRUE(opened.ok()) << opened.status().message();
  return opened.ok() ? std::move(*opened) : nullptr;
}

void MarkNumeric(CompoundIndex& index, const std::vector<ExpectedTag>& expected) {
  for (const auto& tag : expected) {
    if (tag.numeric) {
      ASSERT_TRUE(index.SetKeyType(tag.name, KeyType::kNumeric).ok());
    }
  }
}

void ExpectTagsAsListed(CompoundIndex& index, const std::vector<ExpectedTag>& expected,
                        const std::string& what) {
  ASSERT_EQ(index.Tags().size(), expected.size()) << what;
  for (const auto& tag : expected) {
    auto read = index.ReadTag(tag.name);
    ASSERT_TRUE(read.ok()) << what << ": " << read.status().message();
    ASSERT_EQ(read->size(), tag.entries.size()) << what << " " << tag.name;
    for (std::size_t i = 0; i < tag.entries.size(); ++i) {
      ASSERT_EQ((*read)[i].record, tag.entries[i].record) << what << " " << tag.name << " #" << i;
      ASSERT_EQ((*read)[i].key, tag.entries[i].key) << what << " " << tag.name << " #" << i;
    }
  }
}

TEST(CdxFixtures, EveryTagWalksInTheExpectedOrder) {
  for (const auto& f : kFixtureFiles) {
    const std::string dir = kFixtures + f.dir + "/";
    const auto expected = testing::ReadExpectedOrders(dir + "expected-orders.txt");
    ASSERT_FALSE(expected.empty()) << f.dir;
    MemoryFileSystem fs;
    auto index = OpenCopy(fs, dir + f.table + ".CDX");
    ASSERT_TRUE(index);
    MarkNumeric(*index, expected);
    ExpectTagsAsListed(*index, expected, f.dir);
    for (const auto& tag : expected) {
      EXPECT_EQ(tag.entries.size(), testing::DbfRecordCount(dir + f.table + ".DBF")) << tag.name;
    }
  }
}

TEST(CdxFixtures, TagsAreListedByNameWithTheirHeaders) {
  MemoryFileSystem fs;
  auto basic = OpenCopy(fs, kFixtures + "cdx-basic/AREAS95.CDX");
  ASSERT_TRUE(basic);
  ASSERT_EQ(basic->Tags().size(), 2u);
  const TagInfo& descr = basic->Tags()[0];
  EXPECT_EQ(descr.name, "AREADESCR");
  EXPECT_EQ(descr.key_expression, "UPPER(AREA)");
  EXPECT_EQ(descr.key_length, 60);
  EXPECT_EQ(descr.for_expression, "");
  EXPECT_FALSE(descr.unique);
  EXPECT_FALSE(descr.descending);
  EXPECT_EQ(basic->Tags()[1].name, "AREAID");
  EXPECT_EQ(basic->Tags()[1].key_length, 8);

  auto extra = OpenCopy(fs, kFixtures + "cdx-extra-tags/EXTRA.CDX");
  ASSERT_TRUE(extra);
  std::vector<std::string> names;
  for (const auto& tag : extra->Tags()) names.push_back(tag.name + "=" + tag.key_expression);
  EXPECT_EQ(names, (std::vector<std::string>{"ACODE=UPPER(CODE)", "BYNUM=NUM", "ZNAME=UPPER(NAME)"}));
  EXPECT_TRUE(extra->ReadTag("bynum").ok()) << "tag names are looked up without regard to case";
}

TEST(CdxFixtures, InstallSampleIndexesCoverEveryRecordAsXBaseReadsThem) {
  const std::string base = kFixtures + "install-sample/install/BASE/";
  const std::string scratch = testing::ScratchDir("cdx_install_sample");
  int indexes = 0;
  for (const auto& item : std::filesystem::directory_iterator(base)) {
    if (item.path().extension() != ".CDX") continue;
    ++indexes;
    const std::string table = item.path().stem().string();
    MemoryFileSystem fs;
    auto index = OpenCopy(fs, item.path().string());
    ASSERT_TRUE(index) << table;
    const std::uint32_t records = testing::DbfRecordCount(base + table + ".DBF");
    std::filesystem::copy_file(item.path(), scratch + "/" + table + ".CDX");
    std::vector<testing::OracleTag> oracle_tags;
    for (const auto& tag : index->Tags()) oracle_tags.push_back({tag.name, false});
    const auto oracle = testing::XBaseOrders(scratch + "/" + table + ".CDX", oracle_tags);
    ASSERT_EQ(oracle.size(), index->Tags().size()) << table;
    for (std::size_t t = 0; t < index->Tags().size(); ++t) {
      auto read = index->ReadTag(index->Tags()[t].name);
      ASSERT_TRUE(read.ok()) << read.status().message();
      auto order = testing::Records(*read);
      EXPECT_EQ(order, oracle[t]) << table << " " << index->Tags()[t].name;
      std::sort(order.begin(), order.end());
      for (std::uint32_t r = 1; r <= records; ++r) ASSERT_EQ(order.at(r - 1), r) << table;
    }
  }
  EXPECT_EQ(indexes, 5);
}

TEST(CdxFixtures, RebuiltTagsKeepTheExpectedOrder) {
  const std::string scratch = testing::ScratchDir("cdx_rebuilt_fixtures");
  std::mt19937 shuffle_seed(7);
  for (const auto& f : kFixtureFiles) {
    const std::string dir = kFixtures + f.dir + "/";
    const auto expected = testing::ReadExpectedOrders(dir + "expected-orders.txt");
    MemoryFileSystem fs;
    auto source = OpenCopy(fs, dir + f.table + ".CDX");
    ASSERT_TRUE(source);
    MarkNumeric(*source, expected);
    auto created = CompoundIndex::Create(fs, "OUT.CDX");
    ASSERT_TRUE(created.ok()) << created.status().message();
    auto& out = **created;
    for (const auto& info : source->Tags()) {
      auto keys = source->ReadTag(info.name).value();
      std::shuffle(keys.begin(), keys.end(), shuffle_seed);
      ASSERT_TRUE(out.BuildTag(info, std::move(keys)).ok());
    }
    ASSERT_TRUE(out.Flush(true).ok());

    std::vector<bool> numeric;
    std::vector<testing::OracleTag> oracle_tags;
    for (const auto& info : out.Tags()) {
      numeric.push_back(info.key_type == KeyType::kNumeric);
      oracle_tags.push_back({info.name, info.key_type == KeyType::kNumeric});
    }
    EXPECT_EQ(testing::CheckBulkLayout(testing::FileBytes(fs, "OUT.CDX"), numeric), "") << f.dir;

    auto reopened = CompoundIndex::Open(fs, "OUT.CDX");
    ASSERT_TRUE(reopened.ok()) << reopened.status().message();
    MarkNumeric(**reopened, expected);
    ExpectTagsAsListed(**reopened, expected, std::string(f.dir) + " rebuilt");

    const std::string path = scratch + "/" + f.dir + ".CDX";
    testing::WriteBytes(path, testing::FileBytes(fs, "OUT.CDX"));
    const auto oracle = testing::XBaseOrders(path, oracle_tags);
    ASSERT_EQ(oracle.size(), oracle_tags.size()) << f.dir;
    for (std::size_t t = 0; t < oracle_tags.size(); ++t) {
      const auto& want = *std::find_if(expected.begin(), expected.end(),
                                       [&](const ExpectedTag& e) { return e.name == oracle_tags[t].name; });
      EXPECT_EQ(oracle[t], testing::Records(want.entries)) << f.dir << " " << want.name;
    }
  }
}

}  // namespace
}  // namespace dorva::xbase
