/*
 * Checks on real files that PosixFileSystem does not write through links and keeps to permission
 * bits. Each test works in a temporary directory, plants a file or link at a name, calls Create,
 * Open or Delete on it, and then reads the file outside the link to see that it still holds its
 * text. Plain streams and lstat do the checking, so the results do not rest on the code under
 * test.
 */
#include "platform/files/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/temp_directory.h"

namespace dorva {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PosixFileSystem, CreateReplacesWhatIsThereAndNeverWritesThroughALink) {
  struct Case {
    const char* what;
    std::function<void(const std::string& outside, const std::string& name)> plant;
  };
  const Case cases[] = {
      {"symbolic link",
       [](auto& outside, auto& name) { ::symlink(outside.c_str(), name.c_str()); }},
      {"hard link", [](auto& outside, auto& name) { ::link(outside.c_str(), name.c_str()); }},
      {"dangling link",
       [](auto& outside, auto& name) { ::symlink((outside + ".missing").c_str(), name.c_str()); }},
      {"leftover file", [](auto&, auto& name) { WriteText(name, "left over"); }},
  };
  // Every case gets its own directory, so nothing planted by one is met by the next.
  for (const auto& c : cases) {
    test_support::TempDirectory dir;
    const std::string outside = dir / "outside";
    const std::string name = dir / "TECH.CDX~";
    WriteText(outside, "precious");
    c.plant(outside, name);
    PosixFileSystem fs;
    OpenedFile created = fs.Create(name);
    ASSERT_TRUE(created.ok()) << c.what << ": " << created.status().os_error();
    const std::string bytes = "new";
    ASSERT_TRUE((*created)->Write(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), 3}).ok());
    // Lets go of the open file before the disk is looked at.
    created = Status::Ok();
    EXPECT_EQ(Read(outside), "precious") << c.what;
    // Opening the dangling link with O_CREAT alone would have made this file.
    EXPECT_FALSE(std::filesystem::exists(outside + ".missing")) << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0) << c.what;
    // A hard link still shared with the outside file would count 2 here.
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << c.what;
    EXPECT_EQ(Read(name), "new") << c.what;
  }
}

TEST(PosixFileSystem, CreateRefusesAReadOnlyFileAndADirectory) {
  test_support::TempDirectory dir;
  PosixFileSystem fs;
  const std::string locked = dir / "LOCKED.DBF";
  WriteText(locked, "kept");
  ::chmod(locked.c_str(), 0444);
  // Mode 0444 has no write bit, which is enough for the refusal, even for root.
  EXPECT_EQ(fs.Create(locked).status().os_error(), EACCES);
  EXPECT_EQ(Read(locked), "kept");
  std::filesystem::create_directory(dir / "SUB");
  EXPECT_EQ(fs.Create(dir / "SUB").status().os_error(), EISDIR);
}

// A link at a name is read through, and never written through: an open for writing in place
// is refused, one for the user's file that is only read gets the target for reading, and
// deleting the link leaves the target, even a read-only one.
TEST(PosixFileSystem, AnOpenForWritingRefusesALinkThatReadingFollows) {
  struct Case {
    OpenMode mode;
    int open_error;
  };
  // kReadReplaceable first meets ELOOP as kReadWrite does, then opens again for reading only,
  // which the target's mode 0444 permits.
  for (const Case& c : {Case{OpenMode::kReadOnly, 0}, Case{OpenMode::kReadReplaceable, 0},
                        Case{OpenMode::kReadWrite, ELOOP}}) {
    test_support::TempDirectory dir;
    const std::string outside = dir / "outside";
    const std::string name = dir / "TECH.DBF";
    WriteText(outside, "precious");
    ::chmod(outside.c_str(), 0444);
    ASSERT_EQ(::symlink(outside.c_str(), name.c_str()), 0);
    PosixFileSystem fs;
    OpenedFile opened = fs.Open(name, c.mode);
    EXPECT_EQ(opened.status().os_error(), c.open_error) << static_cast<int>(c.mode);
    if (opened.ok()) {
      std::uint8_t buffer[8] = {};
      // "precious" is 8 bytes long and fills the buffer exactly.
      EXPECT_EQ(*(*opened)->Read(0, buffer), 8u);
      const std::uint8_t bytes[] = {'x'};
      // The descriptor was opened with O_RDONLY, so the kernel refuses the write whatever the
      // file's mode.
      EXPECT_FALSE((*opened)->Write(0, bytes).ok()) << static_cast<int>(c.mode);
      opened = Status::Ok();
    }
    // Succeeds although the target is read-only, because Delete judges the link's own entry.
    EXPECT_TRUE(fs.Delete(name).ok());
    EXPECT_EQ(Read(outside), "precious");
  }
}

}  // namespace
}  // namespace dorva
