#include "platform/files/append_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/posix_file_system.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_directory.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AppendFile, CreatesANewFileAndAppendsToAnExistingOne) {
  test_support::TempDirectory dir;
  PosixFileSystem disk;
  const fs::path log = dir.path() / "run.log";
  {
    Result<AppendFile> opened = AppendFile::Open(disk, log.string());
    ASSERT_TRUE(opened.ok()) << opened.status().os_error();
    EXPECT_TRUE(opened->Append("first\n").ok());
  }
  {
    Result<AppendFile> opened = AppendFile::Open(disk, log.string());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->Append("second\n").ok());
  }
  EXPECT_EQ(Contents(log), "first\nsecond\n");
}

TEST(AppendFile, FollowsALinkToAnExistingFileButCreatesNothingThroughALinkToNowhere) {
  test_support::TempDirectory dir;
  PosixFileSystem disk;
  std::ofstream(dir.path() / "real.log") << "kept\n";
  fs::create_symlink(dir.path() / "real.log", dir.path() / "named.log");
  {
    Result<AppendFile> opened = AppendFile::Open(disk, (dir.path() / "named.log").string());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->Append("added\n").ok());
  }
  EXPECT_EQ(Contents(dir.path() / "real.log"), "kept\nadded\n");

  fs::create_symlink(dir.path() / "planted.log", dir.path() / "dangling.log");
  const Result<AppendFile> dangling =
      AppendFile::Open(disk, (dir.path() / "dangling.log").string());
  EXPECT_FALSE(dangling.ok());
  EXPECT_EQ(dangling.status().os_error(), EEXIST);  // the name is a link that points nowhere
  EXPECT_FALSE(fs::exists(dir.path() / "planted.log"));

  const Result<AppendFile> directory = AppendFile::Open(disk, dir.path().string());
  EXPECT_FALSE(directory.ok());
  EXPECT_EQ(directory.status().os_error(), EISDIR);
}

// Two files open on one log, as two runs with the same --log have it: each line lands at the
// end, none over another.
TEST(AppendFile, TwoWritersBothEndUpInTheFile) {
  test_support::TempDirectory dir;
  PosixFileSystem disk;
  const std::string log = (dir.path() / "run.log").string();
  Result<AppendFile> first = AppendFile::Open(disk, log);
  Result<AppendFile> second = AppendFile::Open(disk, log);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(first->Append("one\n").ok());
  EXPECT_TRUE(second->Append("two\n").ok());
  EXPECT_TRUE(first->Append("three\n").ok());
  EXPECT_EQ(Contents(log), "one\ntwo\nthree\n");
}

// The file goes through the file system like any other, so its faults reach it.
TEST(AppendFile, AFailedWriteIsTheAppendsStatus) {
  MemoryFileSystem memory;
  FaultingFileSystem faults(memory);
  faults.FailOn(FaultingFileSystem::Call::kWrite, "/run.log", ENOSPC, 2);
  Result<AppendFile> opened = AppendFile::Open(faults, "/run.log");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->Append("first\n").ok());
  EXPECT_EQ(opened->Append("second\n").os_error(), ENOSPC);
  EXPECT_EQ(memory.Contents("/run.log"), "first\n");

  faults.FailOn(FaultingFileSystem::Call::kOpen, "/other.log", EACCES);
  EXPECT_EQ(AppendFile::Open(faults, "/other.log").status().os_error(), EACCES);
}

}  // namespace
}  // namespace dorva
