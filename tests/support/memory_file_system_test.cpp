#include "support/memory_file_system.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace dorva {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MemoryFileSystem, KeepsEntriesAsThePosixFileSystemWould) {
  MemoryFileSystem memory;
  memory.AddFile("/plain", "x");
  memory.AddFile("/locked", "x");
  memory.SetReadOnly("/locked", true);
  EXPECT_EQ(memory.MakeDirectory("/a"), 0);
  EXPECT_EQ(memory.MakeDirectory("/a"), EEXIST);
  EXPECT_EQ(memory.MakeDirectory("/b/c"), ENOENT);
  EXPECT_EQ(memory.MakeDirectory("/plain/c"), ENOTDIR);
  EXPECT_EQ(memory.Delete("/a"), EISDIR);
  EXPECT_EQ(memory.Delete("/locked"), EACCES);
  EXPECT_EQ(memory.Delete("/missing"), ENOENT);
  EXPECT_EQ(memory.Rename("/plain", "/locked"), EEXIST);
  EXPECT_EQ(memory.Rename("/missing", "/other"), ENOENT);
  EXPECT_EQ(memory.Open("/locked", OpenMode::kReadWrite).error, EACCES);
  EXPECT_EQ(memory.Open("/a", OpenMode::kReadOnly).error, EISDIR);
  EXPECT_TRUE(memory.IsReadOnly("/locked"));
  EXPECT_TRUE(memory.Exists("plain"));  // a relative name sits in the root
  EXPECT_TRUE(memory.IsDirectory("/"));
}

TEST(MemoryFileSystem, OpenFilesShareTheBytesOfTheirEntryAcrossRenames) {
  MemoryFileSystem memory;
  ASSERT_EQ(memory.MakeDirectory("/d"), 0);
  auto created = memory.Create("/d/f");
  ASSERT_NE(created.file, nullptr);
  ASSERT_EQ(created.file->Write(2, Bytes("ab")), 0);
  ASSERT_EQ(memory.Rename("/d", "/e"), 0);
  EXPECT_EQ(memory.Contents("/e/f"), std::string("\0\0ab", 4));
  EXPECT_EQ(memory.ListDirectory("/e"), std::vector<std::string>{"f"});
  EXPECT_EQ(memory.ListDirectory("/"), std::vector<std::string>{"e"});

  auto reader = memory.Open("/e/f", OpenMode::kReadOnly);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(reader.file->Read(3, buffer), 1);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(reader.file->Write(0, Bytes("z")), EBADF);
  ASSERT_EQ(created.file->Truncate(1), 0);
  EXPECT_EQ(reader.file->Size(), 1);
}

}  // namespace
}  // namespace dorva
