#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/files/posix_file_system.h"
#include "support/temp_directory.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

TEST(PosixFileLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  PosixFileSystem disk;
  TakenLock first = disk.Lock(path);
  ASSERT_TRUE(first.ok());
  EXPECT_NE(*first, nullptr);
  EXPECT_TRUE(fs::is_regular_file(path));
  const TakenLock second = disk.Lock(path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, nullptr);  // held by the first
  first->reset();
  EXPECT_FALSE(fs::exists(path));
  const TakenLock again = disk.Lock(path);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, nullptr);
}

// The question leaves no file and no lock behind: a missing file stays missing, and a free
// lock can still be taken at once.
TEST(PosixFileLock, SaysWhetherAnotherHoldsItWithoutTakingIt) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  PosixFileSystem disk;
  EXPECT_FALSE(disk.LockedElsewhere(path));
  EXPECT_FALSE(fs::exists(path));
  TakenLock holder = disk.Lock(path);
  ASSERT_TRUE(holder.ok() && *holder != nullptr);
  EXPECT_TRUE(disk.LockedElsewhere(path));
  holder->reset();
  std::ofstream(path) << "";  // left by a killed run
  EXPECT_FALSE(disk.LockedElsewhere(path));
  const TakenLock again = disk.Lock(path);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, nullptr);
}

TEST(PosixFileLock, AFileLeftByAKilledRunIsTakenOver) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  const pid_t child = fork();
  if (child == 0) {
    PosixFileSystem disk;
    TakenLock lock = disk.Lock(path);
    _exit(lock.ok() && *lock != nullptr ? 0 : 1);  // dies holding it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(path));
  PosixFileSystem disk;
  const TakenLock lock = disk.Lock(path);
  ASSERT_TRUE(lock.ok());
  EXPECT_NE(*lock, nullptr);
}

TEST(PosixFileLock, NeverFollowsALinkAtItsName) {
  test_support::TempDirectory temp;
  const fs::path target = temp.path() / "precious";
  std::ofstream(target) << "keep";
  const fs::path link = temp.path() / "CONVERT.LCK";
  fs::create_symlink(target, link);
  PosixFileSystem disk;
  TakenLock lock = disk.Lock(link.string());
  ASSERT_TRUE(lock.ok());
  EXPECT_NE(*lock, nullptr);
  EXPECT_FALSE(fs::is_symlink(link));
  lock->reset();
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  fs::create_directory(link);
  const TakenLock refused = disk.Lock(link.string());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().os_error(), EISDIR);
}

}  // namespace
}  // namespace dorva
