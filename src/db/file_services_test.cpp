#include "db/file_services.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/base/run_stop.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_directory.h"

namespace dorva::db {
namespace {

namespace fs = std::filesystem;

// Drive C of a DOS name space over a real temporary directory.
class FileServices : public ::testing::Test {
 protected:
  FileServices() : drive_("DORVA_DRIVE_C=" + (temp_ / "c")) {
    fs::create_directories(C());
  }
  fs::path C() const { return temp_.path() / "c"; }
  void Touch(const fs::path& native) {
    fs::create_directories(native.parent_path());
    std::ofstream(native) << "x";
  }
  DosFileSystem Dos() {
    const char* environment[] = {drive_.c_str(), nullptr};
    return DosFileSystem(posix_, environment);
  }

  test_support::TempDirectory temp_;
  PosixFileSystem posix_;
  std::string drive_;
};

TEST_F(FileServices, FileExistsForFilesAndDirectoriesOfAnyAttributes) {
  Touch(C() / "DATA" / "dorva.dbf");
  fs::permissions(C() / "DATA" / "dorva.dbf", fs::perms::owner_read);
  auto dos = Dos();
  EXPECT_TRUE(FileExists(dos, "C:\\DATA"));
  EXPECT_TRUE(FileExists(dos, "c:\\data\\DORVA.DBF"));
  EXPECT_FALSE(FileExists(dos, "C:\\DATA\\DORVA.CDX"));
  EXPECT_FALSE(FileExists(dos, ""));
}

TEST_F(FileServices, DeleteFileRefusesWhatDosWouldRefuse) {
  Touch(C() / "A.DBF");
  Touch(C() / "LOCKED.DBF");
  fs::permissions(C() / "LOCKED.DBF", fs::perms::owner_read | fs::perms::others_read);
  fs::create_directories(C() / "DIR");
  auto dos = Dos();
  EXPECT_TRUE(DeleteFile(dos, "C:\\a.dbf").ok());
  EXPECT_FALSE(fs::exists(C() / "A.DBF"));
  for (const char* refused : {"C:\\a.dbf", "C:\\LOCKED.DBF", "C:\\DIR", "D:\\A.DBF"}) {
    EXPECT_FALSE(DeleteFile(dos, refused).ok()) << refused;
  }
  EXPECT_TRUE(fs::exists(C() / "LOCKED.DBF"));
}

TEST_F(FileServices, RenameFileNeverReplaces) {
  Touch(C() / "OLD.DBF");
  Touch(C() / "TAKEN.DBF");
  auto dos = Dos();
  EXPECT_FALSE(RenameFile(dos, "C:\\OLD.DBF", "C:\\taken.dbf").ok());
  EXPECT_FALSE(RenameFile(dos, "C:\\MISSING.DBF", "C:\\NEW.DBF").ok());
  EXPECT_TRUE(fs::exists(C() / "OLD.DBF"));
  EXPECT_TRUE(RenameFile(dos, "C:\\old.dbf", "C:\\new.dbf").ok());
  EXPECT_TRUE(fs::exists(C() / "NEW.DBF"));
  EXPECT_FALSE(fs::exists(C() / "OLD.DBF"));
}

TEST_F(FileServices, MakeDirectoryPathCreatesEveryMissingLevelOutermostFirst) {
  fs::create_directories(C() / "READER" / "Mail");
  Touch(C() / "PLAIN");
  test_support::CurrentDirectoryScope in_reader(C() / "READER");
  auto dos = Dos();
  struct Case {
    const char* path;
    int result;
    const char* made;  // native, below drive C; empty when nothing is checked
  };
  for (const auto& [path, result, made] : {
           Case{"C:\\ONE\\TWO\\THREE", 0, "ONE/TWO/THREE"},
           Case{"C:\\reader\\mail\\in", 0, "READER/Mail/IN"},
           Case{"out\\sent", 0, "READER/OUT/SENT"},
           Case{"..\\up", 0, "UP"},
           Case{"\\rooted", 0, "ROOTED"},
           Case{"", 0, "READER"},
           Case{"C:\\", 0, ""},
           Case{"C:\\PLAIN\\SUB", ENOTDIR, ""},
           Case{"D:\\DATA", ENOENT, ""},
           // Not expanded: "a" and "a\" are too short to be made, so "a\\b" has no parent.
           Case{"a\\\\b", ENOENT, ""},
       }) {
    EXPECT_EQ(MakeDirectoryPath(dos, path).os_error(), result) << path;
    if (*made != '\0') {
      EXPECT_TRUE(fs::is_directory(C() / made)) << path;
    }
  }
  EXPECT_FALSE(fs::exists(C() / "PLAIN" / "SUB"));
}

TEST(MakeDirectoryPath, StopsAtTheFirstLevelThatCannotBeMade) {
  MemoryFileSystem memory;
  ASSERT_TRUE(memory.MakeDirectory("/c").ok());
  const char* environment[] = {"DORVA_DRIVE_C=/c", nullptr};
  DosFileSystem dos(memory, environment);
  FaultingFileSystem faulting(dos);
  // Calls: Exists and MakeDirectory for ONE, then for TWO (the fourth call fails).
  faulting.FailAt(4, ENOSPC);
  EXPECT_EQ(MakeDirectoryPath(faulting, "C:\\ONE\\TWO\\THREE").os_error(), ENOSPC);
  EXPECT_EQ(faulting.calls(), 4);
  EXPECT_TRUE(memory.IsDirectory("/c/ONE"));
  EXPECT_FALSE(memory.Exists("/c/ONE/TWO"));
}

std::vector<std::string> ReadLines(std::string_view contents) {
  MemoryFileSystem memory;
  memory.AddFile("/T.TXT", contents);
  TextFile text;
  EXPECT_TRUE(OpenTextFile(memory, text, "/T.TXT").ok());
  std::vector<std::string> lines;
  for (std::string line; ReadTextLine(text, line);) lines.push_back(line);
  EXPECT_TRUE(text.read_failure.ok());
  CloseTextFile(text);
  return lines;
}

TEST(TextFile, ReadsDosLinesAndLinuxLines) {
  using Lines = std::vector<std::string>;
  const std::string long_line(300, 'x');
  const std::string cut(255, 'x');
  // A CR as the last byte of the first read, its LF in the next one.
  const std::string at_boundary = std::string(4095, 'y') + "\r\nb";
  struct Case {
    std::string contents;
    Lines lines;
  };
  for (const auto& [contents, lines] : {
           Case{"", {}},
           Case{"a\r\nb\r\n", {"a", "b"}},
           Case{"a\r\nb", {"a", "b"}},
           Case{"a\rb\r", {"a", "b"}},
           Case{"a\nb\n", {"a", "b"}},
           Case{"a\r\r\nb", {"a", "", "b"}},
           Case{"a\n\rb", {"a", "", "b"}},
           Case{"\r\n", {""}},
           Case{"a\r\n\x1A" "b\r\n", {"a"}},
           Case{"a\x1A" "b", {"a"}},
           Case{"\t a \r\n", {"\t a "}},
           Case{long_line + "\r\nb", {cut, "b"}},
           Case{at_boundary, {std::string(255, 'y'), "b"}},
       }) {
    EXPECT_EQ(ReadLines(contents), lines) << contents.substr(0, 20);
  }
}

TEST(TextFile, OpenFailsForMissingFilesAndDirectories) {
  MemoryFileSystem memory;
  ASSERT_TRUE(memory.MakeDirectory("/DIR").ok());
  TextFile text;
  EXPECT_FALSE(OpenTextFile(memory, text, "/MISSING").ok());
  EXPECT_FALSE(OpenTextFile(memory, text, "/DIR").ok());
  EXPECT_EQ(text.file, nullptr);
}

TEST(TextFile, AReadErrorEndsTheFileAndSaysWhy) {
  MemoryFileSystem memory;
  memory.AddFile("/T.TXT", "a\r\nb\r\n");
  FaultingFileSystem faulting(memory);
  faulting.FailAt(2, EIO);  // the first read after the open
  TextFile text;
  ASSERT_TRUE(OpenTextFile(faulting, text, "/T.TXT").ok());
  std::string line;
  EXPECT_FALSE(ReadTextLine(text, line));
  EXPECT_EQ(text.read_failure.os_error(), EIO);
}

TEST(TextFile, ClosingAFileThatIsNotOpenEndsTheRun) {
  TextFile text;
  try {
    CloseTextFile(text);
    ADD_FAILURE() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitFileError);
  }
}

}  // namespace
}  // namespace dorva::db
