#include "tool/archive_index_join.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::tool {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string record;
  for (int byte : bytes) record += static_cast<char>(byte);
  return record;
}

// What the join writes, read back; large values take SQLite's longer varints, the ninth byte
// whole among them.
TEST(ArchiveIndexJoin, TheRecordsItWritesReadBack) {
  const IndexStructure written{0x01020304u,
                               3,
                               0x123456789abcdef0u,
                               {{1, 1, 127}, {2, 1, 128}, {300, 5, 0xffffffffffffffffu}}};
  const Result<IndexStructure> read = ReadIndexStructure(WriteIndexStructure(written));
  ASSERT_TRUE(read.ok()) << read.status().message();
  EXPECT_EQ(read->cookie, written.cookie);
  EXPECT_EQ(read->levels, 3u);
  EXPECT_EQ(read->write_counter, written.write_counter);
  ASSERT_EQ(read->segments.size(), 3u);
  EXPECT_EQ(read->segments[1].last_page, 128u);
  EXPECT_EQ(read->segments[2].last_page, 0xffffffffffffffffu);
  const std::vector<std::uint64_t> totals{200, 0, 1u << 20, 0xffffffffffffffffu};
  EXPECT_EQ(*ReadIndexTotals(WriteIndexTotals(totals)), totals);
  EXPECT_EQ(WriteIndexTotals({200}), Bytes({0x81, 0x48}));
}

// A list of segments the join cannot take is refused, never joined as far as it reads.
TEST(ArchiveIndexJoin, RefusesAListItCannotTake) {
  const std::string cookie = Bytes({0, 0, 0, 2});
  for (const auto& [record, why] : {
           std::pair{Bytes({0, 0}), "shorter than its cookie"},
           {cookie + Bytes({1, 1, 9, 1, 1, 3, 1, 4}), "a merge under way"},
           {cookie + Bytes({1, 1, 9, 0, 1, 3, 1, 4, 0}), "a byte after its end"},
           {cookie + Bytes({1, 2, 9, 0, 1, 3, 1, 4}), "fewer segments than it counts"},
           {cookie + Bytes({1, 1, 9, 0, 2, 3, 1, 4}), "more segments than it counts"},
           {cookie + Bytes({1, 1, 9, 0, 1, 0, 1, 4}), "a segment numbered 0"},
           {cookie + Bytes({0xff, 0, 0, 1, 1, 1, 9}), "a later layout's mark"},
           {cookie + Bytes({1, 1, 9, 0, 1, 3, 1}), "cut short"},
       }) {
    EXPECT_FALSE(ReadIndexStructure(record).ok()) << why;
  }
  EXPECT_TRUE(ReadIndexStructure(cookie + Bytes({1, 1, 9, 0, 1, 3, 1, 4})).ok());
  EXPECT_FALSE(ReadIndexTotals(Bytes({0x81})).ok());
}

}  // namespace
}  // namespace dorva::tool
