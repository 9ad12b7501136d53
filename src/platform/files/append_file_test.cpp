#include "platform/files/append_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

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
  const fs::path log = dir.path() / "run.log";
  {
    AppendFile::Opened opened = AppendFile::Open(log.string());
    ASSERT_TRUE(opened.file) << opened.error;
    EXPECT_EQ(opened.file->Append("first\n"), 0);
  }
  {
    AppendFile::Opened opened = AppendFile::Open(log.string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->Append("second\n"), 0);
  }
  EXPECT_EQ(Contents(log), "first\nsecond\n");
}

TEST(AppendFile, FollowsALinkToAnExistingFileButCreatesNothingThroughALinkToNowhere) {
  test_support::TempDirectory dir;
  std::ofstream(dir.path() / "real.log") << "kept\n";
  fs::create_symlink(dir.path() / "real.log", dir.path() / "named.log");
  {
    AppendFile::Opened opened = AppendFile::Open((dir.path() / "named.log").string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->Append("added\n"), 0);
  }
  EXPECT_EQ(Contents(dir.path() / "real.log"), "kept\nadded\n");

  fs::create_symlink(dir.path() / "planted.log", dir.path() / "dangling.log");
  const AppendFile::Opened dangling = AppendFile::Open((dir.path() / "dangling.log").string());
  EXPECT_FALSE(dangling.file);
  EXPECT_TRUE(dangling.dangling_link);
  EXPECT_FALSE(fs::exists(dir.path() / "planted.log"));

  const AppendFile::Opened directory = AppendFile::Open(dir.path().string());
  EXPECT_FALSE(directory.file);
  EXPECT_EQ(directory.error, EISDIR);
  EXPECT_FALSE(directory.dangling_link);
}

}  // namespace
}  // namespace dorva
