/*
 * Exercises the file lock through real files in a temporary directory, with a second lock object
 * or a forked child playing the other run. The tests follow the file's life: created when the lock
 * is taken, removed on release, left behind when a process dies, and put in place of a symbolic
 * link found at its name. Two objects in one process can compete because flock ties a lock to the
 * open file, not to the process, and Take opens the file anew.
 */
#include "platform/files/run_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/temp_directory.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using Outcome = RunLock::Outcome;

TEST(FlockRunLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  FlockRunLock first, second;
  EXPECT_EQ(first.Take(path).outcome, Outcome::kTaken);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(second.Take(path).outcome, Outcome::kBusy);
  first.Release();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(second.Take(path).outcome, Outcome::kTaken);
}

// The question leaves no file and no lock behind: a missing file stays missing, and a free
// lock can still be taken at once.
TEST(FlockRunLock, SaysWhetherAnotherHoldsItWithoutTakingIt) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  FlockRunLock holder, asker;
  EXPECT_FALSE(asker.HeldElsewhere(path));
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(holder.Take(path).outcome, Outcome::kTaken);
  EXPECT_TRUE(asker.HeldElsewhere(path));
  holder.Release();
  std::ofstream(path) << "";  // left by a killed run
  EXPECT_FALSE(asker.HeldElsewhere(path));
  EXPECT_EQ(holder.Take(path).outcome, Outcome::kTaken);
}

TEST(FlockRunLock, AFileLeftByAKilledRunIsTakenOver) {
  test_support::TempDirectory temp;
  const std::string path = (temp.path() / "CONVERT.LCK").string();
  const pid_t child = fork();
  if (child == 0) {
    FlockRunLock lock;
    // _exit runs no destructors, so Release is not called and the file stays on disk, while the
    // kernel drops the lock as the process ends.
    _exit(lock.Take(path).outcome == Outcome::kTaken ? 0 : 1);  // dies holding it
  }
  int status = 0;
  // The child must have ended before the takeover is tried, or its lock could still be held.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(path));
  FlockRunLock lock;
  EXPECT_EQ(lock.Take(path).outcome, Outcome::kTaken);
}

TEST(FlockRunLock, NeverFollowsALinkAtItsName) {
  test_support::TempDirectory temp;
  const fs::path target = temp.path() / "precious";
  std::ofstream(target) << "keep";
  const fs::path link = temp.path() / "CONVERT.LCK";
  fs::create_symlink(target, link);
  FlockRunLock lock;
  EXPECT_EQ(lock.Take(link.string()).outcome, Outcome::kTaken);
  EXPECT_FALSE(fs::is_symlink(link));
  lock.Release();
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  // Release removed the lock file, so its name is free for a directory. Take unlinks only links,
  // and opening a directory for writing gives EISDIR.
  fs::create_directory(link);
  const auto refused = lock.Take(link.string());
  EXPECT_EQ(refused.outcome, Outcome::kFailed);
  EXPECT_EQ(refused.os_error, EISDIR);
}

}  // namespace
}  // namespace dorva
