#include "platform/xbase/memo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/files/posix_file_system.h"
#include "support/temp_dir.h"

namespace dorva::xbase {
namespace {

using testing::Bytes;
using testing::Store;
using testing::TempDirectory;


std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(MemoCreate, WritesTheEmptyMemoFile) {
  TempDirectory dir;
  PosixFileSystem fs;
  ASSERT_TRUE(MemoFile::Create(fs, dir.Path("M.FPT")).ok());
  std::vector<std::uint8_t> expected(512, 0);
  expected[3] = 8;
  expected[7] = 64;
  EXPECT_EQ(Bytes(dir.Path("M.FPT")), expected);
}

// A fresh, empty memo file M.FPT in a directory of its own.
class NewMemoFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MemoFile::Create(fs_, path_).ok()); }

  TempDirectory dir_;
  PosixFileSystem fs_;
  const std::string path_ = dir_.Path("M.FPT");
};

TEST_F(NewMemoFile, StoresMemosInBlocksAtTheEnd) {
  const std::size_t lengths[] = {1, 56, 57, 100000, 3};
  std::vector<std::uint32_t> blocks;
  {
    auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadWrite);
    ASSERT_TRUE(memo.ok());
    for (std::size_t n : lengths) {
      auto block = (*memo)->Write(Pattern(n));
      ASSERT_TRUE(block.ok());
      blocks.push_back(*block);
    }
    ASSERT_TRUE((*memo)->Flush(true).ok());
  }
  // 8 header bytes + the memo, rounded up to 64-byte blocks.
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{8, 9, 10, 12, 12 + 1563}));
  const auto bytes = Bytes(path_);
  EXPECT_EQ(bytes.size(), 1575u * 64 + 8 + 3);  // ends right after the last memo
  EXPECT_EQ(bytes[3], (1576 & 0xFF));
  EXPECT_EQ(bytes[2], (1576 >> 8));
  auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadOnly);
  ASSERT_TRUE(memo.ok());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::vector<std::uint8_t> out(200000);
    auto got = (*memo)->Read(blocks[i], out);
    ASSERT_TRUE(got.ok());
    out.resize(*got);
    EXPECT_EQ(out, Pattern(lengths[i])) << lengths[i];
    EXPECT_EQ((*memo)->MemoLength(blocks[i]).value(), lengths[i]);
  }
  std::vector<std::uint8_t> part(10);
  EXPECT_EQ((*memo)->Read(blocks[3], part).value(), 10u);  // the most bytes wanted
  // One room for memos in turn: grown to the longest read, the front holding the latest.
  std::vector<std::uint8_t> room;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t cap = 65520;
    ASSERT_EQ((*memo)->ReadInto(blocks[i], room, cap).value(), lengths[i]);
    const std::size_t read = std::min(lengths[i], cap);
    longest = std::max(longest, read);
    const std::vector<std::uint8_t> whole = Pattern(lengths[i]);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<long>(read), room.begin()))
        << lengths[i];
    EXPECT_EQ(room.size(), longest) << lengths[i];
  }
}

TEST_F(NewMemoFile, AMemoOfNoBytesReadsAsNone) {
  auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadWrite);
  ASSERT_TRUE(memo.ok());
  const Result<std::uint32_t> block = (*memo)->Write({});
  ASSERT_TRUE(block.ok());
  std::vector<std::uint8_t> room;
  EXPECT_EQ((*memo)->ReadInto(*block, room, 100).value(), 0u);
  EXPECT_TRUE(room.empty());
  EXPECT_EQ((*memo)->Read(*block, room).value(), 0u);
}

TEST_F(NewMemoFile, DamagedReferencesAndBlocksAreErrorsNamingTheFile) {
  {
    auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadWrite);
    ASSERT_TRUE((*memo)->Write(Pattern(10)).ok());
    ASSERT_TRUE((*memo)->Flush(false).ok());
  }
  const auto good = Bytes(path_);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    std::uint32_t block;
  };
  const Case cases[] = {{"block past the end", 0, 0, 9},
                        {"block inside the header", 0, 0, 2},
                        {"bad block type", 512 + 3, 7, 8},
                        {"length past the end", 512 + 6, 1, 8},
                        {"huge block number", 0, 0, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    auto bytes = good;
    bytes[c.offset] = c.value;
    Store(path_, bytes);
    auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadOnly);
    ASSERT_TRUE(memo.ok());
    std::vector<std::uint8_t> out(100);
    auto got = (*memo)->Read(c.block, out);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.status().code(), kDamagedFile) << c.what;
    EXPECT_EQ(got.status().sub_code(), kDamagedMemo) << c.what;
    EXPECT_EQ(got.status().message().rfind(path_, 0), 0u) << c.what;
    std::vector<std::uint8_t> room;
    EXPECT_EQ((*memo)->ReadInto(c.block, room, 100).status().sub_code(), kDamagedMemo) << c.what;
  }
  auto bytes = good;
  bytes[0] = 0x7F;  // next free block far beyond the end: no write may go there
  Store(path_, bytes);
  {
    auto memo = MemoFile::Open(fs_, path_, OpenMode::kReadWrite);
    auto written = (*memo)->Write(Pattern(3));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.status().sub_code(), kDamagedMemo);
  }
  EXPECT_EQ(Bytes(path_), bytes);
  bytes = good;
  bytes[7] = 0;  // block size 0
  Store(path_, bytes);
  EXPECT_FALSE(MemoFile::Open(fs_, path_, OpenMode::kReadOnly).ok());
}

}  // namespace
}  // namespace dorva::xbase
