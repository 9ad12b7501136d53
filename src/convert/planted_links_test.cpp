// A conversion never writes through a link planted under a name it creates, writes or locks:
// every such name of a sample run is planted as a link to a file outside, and two more runs
// leave every target as it was; so does a link swapped in for a file the run has already
// made, at the moment it opens that file again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/files/posix_file_system.h"
#include "support/file_system_wrapper.h"
#include "support/installation.h"
#include "support/temp_directory.h"

namespace dorva::convert::testing {
namespace {

namespace fs = std::filesystem;

// The names created, opened as for writing or locked.
class WriteRecorder final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  OpenedFile Open(std::string_view path, OpenMode mode) override {
    if (mode != OpenMode::kReadOnly) written.insert(std::string(path));
    return FileSystemWrapper::Open(path, mode);
  }
  OpenedFile Create(std::string_view path) override {
    written.insert(std::string(path));
    return FileSystemWrapper::Create(path);
  }
  TakenLock Lock(std::string_view path) override {
    written.insert(std::string(path));
    return FileSystemWrapper::Lock(path);
  }
  std::set<std::string> written;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A writable copy of the bundled sample installation.
void CopySample(const fs::path& to) {
  fs::copy(fs::path(DORVA_FIXTURES_DIR) / "install-sample/install", to,
           fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(to)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

RunResult ConvertIn(const fs::path& installation, FileSystem& disk) {
  test_support::CurrentDirectoryScope inside(installation);
  Installation runner;
  return runner.Convert({console::Character(13)}, &disk);
}

// Plants each of `names` in the base directory of a fresh copy of the sample as a link to
// a file outside, converts twice and checks that no target changed.
void ConvertTwiceOverLinks(const fs::path& scratch, const std::set<std::string>& names,
                           bool must_complete) {
  const fs::path installation = scratch / "planted";
  const fs::path outside = scratch / "outside";
  CopySample(installation);
  fs::create_directory(outside);
  for (const auto& name : names) {
    const fs::path target = outside / name;
    std::ofstream(target, std::ios::binary) << "not yours: " << name;
    fs::remove(installation / "BASE" / name);
    fs::create_symlink(target, installation / "BASE" / name);
  }
  PosixFileSystem disk;
  for (int run = 1; run <= 2; ++run) {
    const RunResult result = ConvertIn(installation, disk);
    if (must_complete) {
      EXPECT_EQ(result.status, 0) << "run " << run;
    }
    EXPECT_TRUE(result.status == 0 || result.status == 2) << "run " << run << ": " << result.status;
    if (result.status == 2) {
      const auto errors = std::count_if(result.lines.begin(), result.lines.end(), [](auto& line) {
        return line.find("Error") != std::string::npos;
      });
      EXPECT_EQ(errors, 1) << "run " << run;
    }
    for (const auto& name : names) {
      EXPECT_TRUE(Read(outside / name) == "not yours: " + name) << "run " << run << ": " << name;
    }
  }
}

TEST(PlantedLinks, NoRunWritesThroughALinkUnderANameItWrites) {
  test_support::TempDirectory scratch;
  CopySample(scratch.path() / "first");
  PosixFileSystem disk;
  WriteRecorder recorder(disk);
  ASSERT_EQ(ConvertIn(scratch.path() / "first", recorder).status, 0);
  std::set<std::string> written;  // every name in the base directory
  std::set<std::string> created;  // those the sample does not hold
  for (const fs::path path : recorder.written) {
    if (path.parent_path().filename() != "BASE") continue;
    written.insert(path.filename());
    if (!fs::exists(fs::path(DORVA_FIXTURES_DIR) / "install-sample/install/BASE" /
                    path.filename())) {
      created.insert(path.filename());
    }
  }
  // The temporary set, the index drafts, the journal, the lock; the old tables are written too.
  ASSERT_GE(created.size(), 5u);
  ASSERT_TRUE(created.contains("CONVERT.LCK"));
  ASSERT_GT(written.size(), created.size());

  // Links under the names a run creates change nothing: the run completes.
  test_support::TempDirectory first;
  ConvertTwiceOverLinks(first.path(), created, true);
  // Links under every name, the old tables' too: those tables cannot be read, and the run
  // ends with one error line.
  test_support::TempDirectory second;
  ConvertTwiceOverLinks(second.path(), written, false);
}

// At its `chosen`-th open of a file as for writing (counted from 1), puts a link to a copy
// of that file, kept outside, in the file's place, and lets the open go ahead.
class LinkPlanter final : public FileSystemWrapper {
 public:
  LinkPlanter(FileSystem& base, int chosen, fs::path outside)
      : FileSystemWrapper(base), chosen_(chosen), outside_(std::move(outside)) {}
  OpenedFile Open(std::string_view path, OpenMode mode) override {
    if (mode != OpenMode::kReadOnly && ++opens_ == chosen_) {
      planted = fs::path(path);
      planted_mode = mode;
      target = outside_ / planted.filename();
      fs::copy_file(planted, target);
      target_bytes = Read(target);
      fs::remove(planted);
      fs::create_symlink(target, planted);
    }
    return FileSystemWrapper::Open(path, mode);
  }
  int opens() const { return opens_; }

  fs::path planted;  // empty until the link is planted
  OpenMode planted_mode = OpenMode::kReadOnly;
  fs::path target;
  std::string target_bytes;

 private:
  int chosen_;
  fs::path outside_;
  int opens_ = 0;
};

std::map<std::string, std::string> Contents(const fs::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(directory)) {
    contents[entry.path().filename()] = Read(entry.path());
  }
  return contents;
}

TEST(PlantedLinks, ALinkPutInPlaceOfAFileTheRunOpensAgainIsNeverWrittenThrough) {
  test_support::TempDirectory scratch;
  CopySample(scratch.path() / "reference");
  PosixFileSystem disk;
  LinkPlanter counting(disk, 0, scratch.path());
  ASSERT_EQ(ConvertIn(scratch.path() / "reference", counting).status, 0);
  const auto converted = Contents(scratch.path() / "reference" / "BASE");
  ASSERT_GE(counting.opens(), 10);

  int refused = 0;
  for (int chosen = 1; chosen <= counting.opens(); ++chosen) {
    const fs::path root = scratch.path() / std::to_string(chosen);
    fs::create_directories(root / "outside");
    CopySample(root / "install");
    LinkPlanter planter(disk, chosen, root / "outside");
    const RunResult run = ConvertIn(root / "install", planter);
    ASSERT_FALSE(planter.planted.empty()) << chosen;
    const std::string where = std::to_string(chosen) + ": " + planter.planted.string();
    // A file the run writes is refused behind a link: one line naming it, with the reason. A
    // file it only reads (the user's table, the rebuilt areas table) is read through it.
    const auto errors = std::count_if(run.lines.begin(), run.lines.end(), [](auto& line) {
      return line.find("Error") != std::string::npos;
    });
    if (planter.planted_mode == OpenMode::kReadWrite) {
      ++refused;
      EXPECT_EQ(run.status, 2) << where;
      ASSERT_EQ(errors, 1) << where << "\n" << ::testing::PrintToString(run.lines);
      const auto error = std::find_if(run.lines.begin(), run.lines.end(), [](auto& line) {
        return line.starts_with("Halcyon Error");
      });
      ASSERT_NE(error, run.lines.end()) << where;
      std::string named = *error;  // DOS names: letter case does not count
      std::transform(named.begin(), named.end(), named.begin(), ::toupper);
      EXPECT_NE(named.find("BASE\\" + planter.planted.filename().string()), std::string::npos)
          << *error;
      EXPECT_TRUE(error->ends_with(": Too many levels of symbolic links")) << *error;
    } else {
      EXPECT_EQ(run.status, 0) << where << "\n" << ::testing::PrintToString(run.lines);
      EXPECT_EQ(errors, 0) << where;
    }
    EXPECT_EQ(Read(planter.target), planter.target_bytes) << where;
    // The next run completes the conversion, to the same tables, and leaves the target alone.
    ASSERT_EQ(ConvertIn(root / "install", disk).status, 0) << where;
    EXPECT_EQ(Contents(root / "install" / "BASE"), converted) << where;
    EXPECT_EQ(Read(planter.target), planter.target_bytes) << where;
    for (const auto& entry : fs::directory_iterator(root / "install" / "BASE")) {
      EXPECT_TRUE(!entry.is_symlink() || entry.path() == planter.planted) << entry.path();
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, counting.opens());
}

}  // namespace
}  // namespace dorva::convert::testing
