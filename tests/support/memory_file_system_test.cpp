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
  EXPECT_EQ(memory.MakeDirectory("/a").os_error(), 0);
  EXPECT_EQ(memory.MakeDirectory("/a").os_error(), EEXIST);
  EXPECT_EQ(memory.MakeDirectory("/b/c").os_error(), ENOENT);
  EXPECT_EQ(memory.MakeDirectory("/plain/c").os_error(), ENOTDIR);
  EXPECT_EQ(memory.Delete("/a").os_error(), EISDIR);
  EXPECT_EQ(memory.Delete("/locked").os_error(), EACCES);
  EXPECT_EQ(memory.Delete("/missing").os_error(), ENOENT);
  EXPECT_EQ(memory.Rename("/plain", "/locked").os_error(), EEXIST);
  EXPECT_EQ(memory.Rename("/missing", "/other").os_error(), ENOENT);
  EXPECT_EQ(memory.Open("/locked", OpenMode::kReadWrite).status().os_error(), EACCES);
  EXPECT_EQ(memory.Open("/a", OpenMode::kReadOnly).status().os_error(), EISDIR);
  EXPECT_TRUE(memory.IsReadOnly("/locked"));
  EXPECT_TRUE(memory.Exists("plain"));  // a relative name sits in the root
  EXPECT_TRUE(memory.IsDirectory("/"));
}

TEST(MemoryFileSystem, OpenFilesShareTheBytesOfTheirEntryAcrossRenames) {
  MemoryFileSystem memory;
  ASSERT_EQ(memory.MakeDirectory("/d").os_error(), 0);
  auto created = memory.Create("/d/f");
  ASSERT_TRUE(created.ok());
  ASSERT_EQ((*created)->Write(2, Bytes("ab")).os_error(), 0);
  ASSERT_EQ(memory.Rename("/d", "/e").os_error(), 0);
  EXPECT_EQ(memory.Contents("/e/f"), std::string("\0\0ab", 4));
  EXPECT_EQ(memory.ListDirectory("/e"), std::vector<std::string>{"f"});
  EXPECT_EQ(memory.ListDirectory("/"), std::vector<std::string>{"e"});

  auto reader = memory.Open("/e/f", OpenMode::kReadOnly);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(*(*reader)->Read(3, buffer), 1u);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ((*reader)->Write(0, Bytes("z")).os_error(), EBADF);
  ASSERT_EQ((*created)->Truncate(1).os_error(), 0);
  EXPECT_EQ(*(*reader)->Size(), 1u);
}

TEST(MemoryFileSystem, CreateGivesTheNameNewBytesAndLeavesALinkedFileAlone) {
  MemoryFileSystem memory;
  memory.AddFile("/outside", "precious");
  ASSERT_TRUE(memory.MakeDirectory("/BASE").ok());
  memory.AddLink("/BASE/TECH.CDX~", "/outside");
  EXPECT_EQ(memory.Contents("/BASE/TECH.CDX~"), "precious");  // read through the link
  OpenedFile created = memory.Create("/BASE/TECH.CDX~");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE((*created)->Write(0, Bytes("new")).ok());
  EXPECT_EQ(memory.Contents("/outside"), "precious");
  EXPECT_EQ(memory.Contents("/BASE/TECH.CDX~"), "new");
}

// Links as on disk: read through, refused for writing in place, deleted, renamed and
// replaced as themselves.
TEST(MemoryFileSystem, ALinkIsReadThroughAndNeverWrittenThrough) {
  struct Case {
    OpenMode mode;
    int open_error;
  };
  for (const Case& c : {Case{OpenMode::kReadOnly, 0}, Case{OpenMode::kReadReplaceable, 0},
                        Case{OpenMode::kReadWrite, ELOOP}}) {
    MemoryFileSystem memory;
    memory.AddFile("/outside", "precious");
    memory.SetReadOnly("/outside", true);
    memory.AddLink("/TECH.DBF", "/outside");
    OpenedFile opened = memory.Open("/TECH.DBF", c.mode);
    EXPECT_EQ(opened.status().os_error(), c.open_error) << static_cast<int>(c.mode);
    if (opened.ok()) {
      std::uint8_t buffer[8] = {};
      EXPECT_EQ(*(*opened)->Read(0, buffer), 8u);
      EXPECT_EQ((*opened)->Write(0, Bytes("x")).os_error(), EBADF);
    }
    ASSERT_TRUE(memory.Rename("/TECH.DBF", "/OLD.DBF").ok());
    EXPECT_TRUE(memory.IsLink("/OLD.DBF"));
    EXPECT_TRUE(memory.Delete("/OLD.DBF").ok());
    EXPECT_EQ(memory.Contents("/outside"), "precious");
  }
  MemoryFileSystem memory;
  memory.AddFile("/LOCKED.DBF", "kept");
  memory.SetReadOnly("/LOCKED.DBF", true);
  EXPECT_EQ(memory.Open("/LOCKED.DBF", OpenMode::kReadReplaceable).status().os_error(), EACCES);
  memory.AddLink("/GONE.CDX", "/missing");  // a link that leads nowhere
  EXPECT_FALSE(memory.Exists("/GONE.CDX"));
  EXPECT_EQ(memory.Open("/GONE.CDX", OpenMode::kReadOnly).status().os_error(), ENOENT);
  ASSERT_TRUE(memory.CreateFresh("/GONE.CDX").ok());
  EXPECT_FALSE(memory.IsLink("/GONE.CDX"));
  EXPECT_FALSE(memory.Exists("/missing"));
}

// An appended file as O_APPEND has it: through a link to a file, every write at the end,
// created under the name itself only.
TEST(MemoryFileSystem, AnAppendedFileIsWrittenAtItsEndAndNeverMadeThroughALink) {
  MemoryFileSystem memory;
  memory.AddFile("/real.log", "kept\n");
  memory.AddLink("/named.log", "/real.log");
  OpenedFile named = memory.Open("/named.log", OpenMode::kAppend);
  ASSERT_TRUE(named.ok());
  ASSERT_TRUE((*named)->Write(0, Bytes("added\n")).ok());
  EXPECT_EQ(memory.Contents("/real.log"), "kept\nadded\n");

  OpenedFile fresh = memory.Open("/new.log", OpenMode::kAppend);
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE((*fresh)->Write(0, Bytes("one\n")).ok());
  ASSERT_TRUE((*fresh)->Write(0, Bytes("two\n")).ok());
  EXPECT_EQ(memory.Contents("/new.log"), "one\ntwo\n");

  memory.AddLink("/dangling.log", "/planted.log");
  EXPECT_EQ(memory.Open("/dangling.log", OpenMode::kAppend).status().os_error(), EEXIST);
  EXPECT_FALSE(memory.Exists("/planted.log"));
  ASSERT_TRUE(memory.MakeDirectory("/d").ok());
  EXPECT_EQ(memory.Open("/d", OpenMode::kAppend).status().os_error(), EISDIR);
}

// A lock as flock(2) has it: one holder at a time, its file made and removed with it, a
// link at its name removed and never followed; another process's lock is only told.
TEST(MemoryFileSystem, OneLockAtATimeAndItsFileGoesWithIt) {
  MemoryFileSystem memory;
  memory.AddFile("/outside", "precious");
  memory.AddLink("/CONVERT.LCK", "/outside");
  EXPECT_FALSE(memory.LockedElsewhere("/CONVERT.LCK"));
  TakenLock first = memory.Lock("/CONVERT.LCK");
  ASSERT_TRUE(first.ok());
  ASSERT_NE(*first, nullptr);
  EXPECT_FALSE(memory.IsLink("/CONVERT.LCK"));
  EXPECT_TRUE(memory.IsLocked("/CONVERT.LCK"));
  EXPECT_TRUE(memory.LockedElsewhere("/CONVERT.LCK"));
  const TakenLock second = memory.Lock("/CONVERT.LCK");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, nullptr);
  first->reset();
  EXPECT_FALSE(memory.Exists("/CONVERT.LCK"));
  EXPECT_FALSE(memory.IsLocked("/CONVERT.LCK"));
  EXPECT_EQ(memory.Contents("/outside"), "precious");

  memory.SetLockedElsewhere("/CONVERT.LCK", true);
  EXPECT_TRUE(memory.LockedElsewhere("/CONVERT.LCK"));
  const TakenLock held = memory.Lock("/CONVERT.LCK");
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(*held, nullptr);
  EXPECT_FALSE(memory.Exists("/CONVERT.LCK"));  // nothing made for a lock it did not get
  ASSERT_TRUE(memory.MakeDirectory("/d").ok());
  EXPECT_EQ(memory.Lock("/d").status().os_error(), EISDIR);
  EXPECT_EQ(memory.Lock("/missing/CONVERT.LCK").status().os_error(), ENOENT);
}

}  // namespace
}  // namespace dorva
