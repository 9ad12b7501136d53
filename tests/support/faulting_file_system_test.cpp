#include "support/faulting_file_system.h"

#include <cerrno>
#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace dorva {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Six counted calls: Create, Write, Sync, SyncDirectoryOf, Rename, Exists.
int SaveFile(FileSystem& files) {
  auto created = files.Create("/new");
  if (!created.ok()) return created.status().os_error();
  if (Status s = (*created)->Write(0, Bytes("data")); !s.ok()) return s.os_error();
  if (Status s = (*created)->Sync(); !s.ok()) return s.os_error();
  if (Status s = files.SyncDirectoryOf("/new"); !s.ok()) return s.os_error();
  if (Status s = files.Rename("/new", "/saved"); !s.ok()) return s.os_error();
  return files.Exists("/saved") ? 0 : ENOENT;
}

TEST(FaultingFileSystem, CountsEveryCallOfTheFileSystemAndItsFiles) {
  MemoryFileSystem memory;
  FaultingFileSystem faulting(memory);
  EXPECT_EQ(SaveFile(faulting), 0);
  EXPECT_EQ(faulting.calls(), 6);
  faulting.Expand("x");  // name arithmetic only
  EXPECT_EQ(faulting.calls(), 6);
}

TEST(FaultingFileSystem, FailsTheChosenCallWithTheChosenError) {
  for (int error : {ENOSPC, EIO, EACCES}) {
    for (long call = 1; call <= 6; ++call) {
      MemoryFileSystem memory;
      FaultingFileSystem faulting(memory);
      faulting.FailAt(call, error);
      EXPECT_EQ(SaveFile(faulting), call == 6 ? ENOENT : error) << call;
      // Only that call fails: the next attempt gets through.
      EXPECT_EQ(faulting.Delete("/saved").ok(), call == 6) << call;
    }
  }
}

TEST(FaultingFileSystem, ACrashStopsEveryLaterCallFromReachingTheDisk) {
  for (long call = 1; call <= 6; ++call) {
    MemoryFileSystem memory;
    FaultingFileSystem faulting(memory);
    long crashed_at = 0;
    faulting.CrashAt(call, [&] { crashed_at = faulting.calls(); });
    EXPECT_NE(SaveFile(faulting), 0);
    EXPECT_EQ(crashed_at, call);
    EXPECT_TRUE(faulting.crashed());
    EXPECT_EQ(faulting.MakeDirectory("/later").os_error(), EIO);
    EXPECT_FALSE(memory.Exists("/later"));
    EXPECT_EQ(memory.Exists("/saved"), call == 6) << call;
    // Up to the write, nothing of the data reached the file.
    EXPECT_EQ(memory.Contents(call == 6 ? "/saved" : "/new"), call <= 2 ? "" : "data") << call;
  }
}

TEST(FaultingFileSystem, FailsTheCallAimedAtAPathAndRunsAnActionBeforeAChosenCall) {
  struct Case {
    FaultingFileSystem::Call kind;
    const char* path;
    int nth;
    int result;
  };
  using Call = FaultingFileSystem::Call;
  for (const Case& c : {Case{Call::kWrite, "/new", 1, ENOSPC}, Case{Call::kRename, "/new", 1, ENOSPC},
                        Case{Call::kCreate, "/new", 1, ENOSPC}, Case{Call::kWrite, "/new", 2, 0},
                        Case{Call::kWrite, "/other", 1, 0}}) {
    MemoryFileSystem memory;
    FaultingFileSystem faulting(memory);
    faulting.FailOn(c.kind, c.path, ENOSPC, c.nth);
    EXPECT_EQ(SaveFile(faulting), c.result) << c.path << " " << static_cast<int>(c.kind);
  }
  MemoryFileSystem memory;
  FaultingFileSystem faulting(memory);
  faulting.BeforeCall(5, [&] { memory.AddFile("/saved", "in the way"); });
  EXPECT_EQ(SaveFile(faulting), EEXIST);  // the rename found the name taken
  EXPECT_EQ(faulting.calls(), 5);
}

// Locks and fresh files go through it like the rest; the dropping of a lock is not a call.
TEST(FaultingFileSystem, CountsAndFailsLocksAndFreshFilesToo) {
  using Call = FaultingFileSystem::Call;
  MemoryFileSystem memory;
  FaultingFileSystem faulting(memory);
  TakenLock lock = faulting.Lock("/CONVERT.LCK");
  ASSERT_TRUE(lock.ok() && *lock != nullptr);
  EXPECT_FALSE(faulting.LockedElsewhere("/OTHER.LCK"));
  lock->reset();
  OpenedFile fresh = faulting.CreateFresh("/copy");
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE((*fresh)->Write(0, Bytes("data")).ok());
  EXPECT_EQ(faulting.log(),
            (std::vector<Call>{Call::kLock, Call::kQuery, Call::kCreate, Call::kWrite}));
  EXPECT_FALSE(memory.Exists("/CONVERT.LCK"));

  faulting.FailOn(Call::kLock, "/CONVERT.LCK", EROFS);
  EXPECT_EQ(faulting.Lock("/CONVERT.LCK").status().os_error(), EROFS);
  EXPECT_FALSE(memory.Exists("/CONVERT.LCK"));
  faulting.CrashAt(faulting.calls() + 1);
  EXPECT_EQ(faulting.Lock("/CONVERT.LCK").status().os_error(), EIO);
  EXPECT_EQ(faulting.CreateFresh("/later").status().os_error(), EIO);
  EXPECT_FALSE(memory.Exists("/later"));
}

}  // namespace
}  // namespace dorva
