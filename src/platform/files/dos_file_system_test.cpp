#include "platform/files/dos_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_directory.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Drive C is <temp>/c, drive E is <temp>/e; the environment holds a few unrelated names too.
class DosNames : public ::testing::Test {
 protected:
  DosNames()
      : c_entry_("DORVA_DRIVE_C=" + (temp_ / "c")),
        e_entry_("DORVA_DRIVE_e=" + (temp_ / "e") + "/"),
        environment_{"HOME=/root", c_entry_.c_str(), "DORVA_DRIVE_=x", e_entry_.c_str(),
                     "DORVA_DRIVE_F=", nullptr} {
    fs::create_directories(temp_.path() / "c");
    fs::create_directories(temp_.path() / "e");
  }

  DosFileSystem Dos() { return DosFileSystem(posix_, environment_.data()); }
  fs::path C() const { return temp_.path() / "c"; }

  test_support::TempDirectory temp_;
  PosixFileSystem posix_;
  std::string c_entry_;
  std::string e_entry_;
  std::vector<const char*> environment_;
};

// No DOS name holds a control byte: a path with one names nothing, so a NUL never cuts a
// name short at the system call (where "BA<NUL>SE" would be made as "BA").
TEST_F(DosNames, APathHoldingAControlByteNamesNothing) {
  Touch(C() / "BASE" / "DORVA.DBF");
  auto dos = Dos();
  using namespace std::string_literals;
  for (const std::string& name :
       {"C:\\BA\0SE"s, "C:\\BASE\0X\\DORVA.DBF"s, "C:\\BASE\\DORVA.DBF\x01"s}) {
    EXPECT_FALSE(dos.Exists(name)) << EscapeControlBytes(name);
    EXPECT_EQ(dos.NativePath(name), "") << EscapeControlBytes(name);
    EXPECT_EQ(dos.MakeDirectory(name).os_error(), ENOENT) << EscapeControlBytes(name);
    EXPECT_FALSE(dos.Create(name).ok()) << EscapeControlBytes(name);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(C())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"BASE"});
}

TEST_F(DosNames, MatchesExistingNamesWithoutRegardToCase) {
  Touch(C() / "Base" / "DORVA.DBF");
  auto dos = Dos();
  for (const char* name : {"C:\\BASE\\DORVA.DBF", "C:\\base\\DORVA.dbf", "c:/Base/dorva.Dbf",
                           "C:\\\\base\\.\\x\\..\\dorva.dbf", "C:\\base\\"}) {
    EXPECT_TRUE(dos.Exists(name)) << name;
  }
  EXPECT_TRUE(dos.IsDirectory("C:\\BASE"));
  EXPECT_FALSE(dos.Exists("C:\\BASE\\DORVA.CDX"));
  EXPECT_TRUE(dos.Open("c:\\base\\dorva.dbf", OpenMode::kReadOnly).ok());
  EXPECT_EQ(dos.Delete("C:\\BASE\\dorva.dbf").os_error(), 0);
  EXPECT_FALSE(fs::exists(C() / "Base" / "DORVA.DBF"));
}

TEST_F(DosNames, StoresCreatedNamesUpperCaseAndFindsThemAgain) {
  auto dos = Dos();
  ASSERT_EQ(dos.MakeDirectory("C:\\data").os_error(), 0);
  ASSERT_TRUE(dos.Create("C:\\Data\\$$$$$$$$.dbf").ok());
  EXPECT_TRUE(fs::is_directory(C() / "DATA"));
  EXPECT_TRUE(fs::exists(C() / "DATA" / "$$$$$$$$.DBF"));
  EXPECT_TRUE(dos.Exists("c:\\data\\$$$$$$$$.Dbf"));
  EXPECT_EQ(dos.Rename("C:\\DATA\\$$$$$$$$.dbf", "C:\\data\\netmail.dbf").os_error(), 0);
  EXPECT_TRUE(fs::exists(C() / "DATA" / "NETMAIL.DBF"));
  EXPECT_EQ(dos.ListDirectory("C:\\DATA"), std::vector<std::string>{"NETMAIL.DBF"});
  // A fresh file takes a new name alone, under any spelling of it.
  ASSERT_TRUE(dos.CreateFresh("C:\\data\\netmail.cdx~k").ok());
  EXPECT_TRUE(fs::exists(C() / "DATA" / "NETMAIL.CDX~K"));
  EXPECT_EQ(dos.CreateFresh("c:\\DATA\\NetMail.Cdx~K").status().os_error(), EEXIST);
  EXPECT_EQ(dos.CreateFresh("c:\\data\\NETMAIL.DBF").status().os_error(), EEXIST);
}

TEST_F(DosNames, TakesHighBytesAsCodePage866AndStoresUtf8) {
  Touch(C() / "Почта" / "x.dbf");
  auto dos = Dos();
  // "почта" and "ПОЧТА" in code page 866.
  EXPECT_TRUE(dos.Exists("C:\\\xAF\xAE\xE7\xE2\xA0\\X.DBF"));
  EXPECT_TRUE(dos.Exists("C:\\\x8F\x8E\x97\x92\x80\\x.dbf"));
  // "ёлка": ё is F1, its capital F0.
  ASSERT_EQ(dos.MakeDirectory("C:\\\xF1\xAB\xAA\xA0").os_error(), 0);
  EXPECT_TRUE(fs::is_directory(C() / "ЁЛКА"));
  EXPECT_TRUE(dos.Exists("C:\\\xF0\x8B\x8A\x80"));
  const auto names = dos.ListDirectory("C:\\");
  EXPECT_NE(std::find(names.begin(), names.end(), "\xF0\x8B\x8A\x80"), names.end());
}

TEST_F(DosNames, RenameNeverReplacesEvenWhenOnlyCaseDiffers) {
  Touch(C() / "a.dbf");
  Touch(C() / "b.DBF");
  auto dos = Dos();
  EXPECT_EQ(dos.Rename("C:\\A.DBF", "C:\\B.dbf").os_error(), EEXIST);
  EXPECT_TRUE(fs::exists(C() / "a.dbf"));
  EXPECT_EQ(dos.Rename("C:\\missing.dbf", "C:\\c.dbf").os_error(), ENOENT);
  EXPECT_FALSE(fs::exists(C() / "C.DBF"));
}

TEST_F(DosNames, RefusesToDeleteAFileWithoutWritePermission) {
  Touch(C() / "DORVA.DBF");
  fs::permissions(C() / "DORVA.DBF", fs::perms::owner_read | fs::perms::group_read);
  auto dos = Dos();
  EXPECT_TRUE(dos.IsReadOnly("c:\\dorva.dbf"));
  EXPECT_EQ(dos.Delete("c:\\dorva.dbf").os_error(), EACCES);
  EXPECT_TRUE(fs::exists(C() / "DORVA.DBF"));
  EXPECT_EQ(dos.Delete("c:\\").os_error(), EISDIR);
}

TEST_F(DosNames, AnUnmappedDriveDoesNotExist) {
  auto dos = Dos();
  EXPECT_TRUE(dos.Exists("E:\\"));  // mapped by a lower-case letter, with a trailing slash
  for (const char* name : {"D:\\", "D:\\DATA", "F:\\X", "1:\\X"}) {
    EXPECT_FALSE(dos.Exists(name)) << name;
    EXPECT_EQ(dos.MakeDirectory(name).os_error(), ENOENT) << name;
    EXPECT_EQ(dos.Create(name).status().os_error(), ENOENT) << name;
  }
  EXPECT_FALSE(dos.Exists(""));
}

TEST_F(DosNames, TheCurrentDriveIsTheMappedDriveHoldingTheCurrentDirectory) {
  Touch(C() / "Reader" / "READER.INI");
  test_support::CurrentDirectoryScope in_reader(C() / "Reader");
  auto dos = Dos();
  EXPECT_TRUE(dos.Exists("READER.INI"));
  EXPECT_TRUE(dos.Exists("\\reader\\reader.ini"));
  EXPECT_TRUE(dos.Exists("C:reader.ini"));
  EXPECT_TRUE(dos.Exists("..\\READER\\READER.INI"));
  EXPECT_EQ(dos.Expand(""), "C:\\READER");
  EXPECT_EQ(dos.Expand("base\\..\\In\\.\\x"), "C:\\READER\\IN\\X");
  EXPECT_EQ(dos.Expand("\\"), "C:\\");
  EXPECT_EQ(dos.Expand("..\\..\\.."), "C:\\");
  EXPECT_EQ(dos.Expand("e:mail"), "E:\\MAIL");
  EXPECT_EQ(dos.Expand("Q:\\mail/in"), "Q:\\MAIL\\IN");
  ASSERT_EQ(dos.MakeDirectory("base").os_error(), 0);
  EXPECT_TRUE(fs::is_directory(C() / "Reader" / "BASE"));
}

TEST_F(DosNames, TheDirectoryItIsStartedInStandsForTheCurrentOne) {
  Touch(C() / "Reader" / "READER.INI");
  fs::create_directories(temp_.path() / "elsewhere");
  test_support::CurrentDirectoryScope elsewhere(temp_.path() / "elsewhere");
  DosFileSystem dos(posix_, environment_.data(), (C() / "Reader").string());
  EXPECT_TRUE(dos.Exists("READER.INI"));
  EXPECT_TRUE(dos.Exists("\\reader\\reader.ini"));
  EXPECT_EQ(dos.Expand(""), "C:\\READER");
  EXPECT_EQ(dos.NativePath("reader.ini"), (C() / "Reader" / "READER.INI").string());
  // Outside every drive it is the Linux root's, as the process's own directory would be.
  DosFileSystem outside(posix_, environment_.data(), (temp_.path() / "elsewhere").string());
  EXPECT_EQ(outside.Expand(""), ".");
  EXPECT_FALSE(outside.Exists("READER.INI"));
}

TEST_F(DosNames, OutsideEveryDriveTheCurrentDriveIsTheLinuxRoot) {
  fs::create_directories(temp_.path() / "elsewhere");
  test_support::CurrentDirectoryScope elsewhere(temp_.path() / "elsewhere");
  auto dos = Dos();
  ASSERT_TRUE(dos.Create("new.txt").ok());
  EXPECT_TRUE(fs::exists(temp_.path() / "elsewhere" / "NEW.TXT"));
  // Relative names work from the current directory, and their expanded form stays relative.
  EXPECT_EQ(dos.Expand(""), ".");
  EXPECT_EQ(dos.Expand("base\\..\\In\\x"), ".\\IN\\X");
  EXPECT_EQ(dos.Expand("..\\elsewhere\\y"), "..\\ELSEWHERE\\Y");
  EXPECT_TRUE(dos.IsDirectory(dos.Expand("..")));
  EXPECT_EQ(dos.MissingDriveHint("base"), "");
}

TEST_F(DosNames, OutsideEveryDriveARootedPathNamesNothing) {
  fs::create_directories(temp_.path() / "elsewhere");
  test_support::CurrentDirectoryScope elsewhere(temp_.path() / "elsewhere");
  auto dos = Dos();
  const std::string linux_path = (temp_.path() / "elsewhere").string();
  for (const std::string& name : {std::string("\\"), std::string("\\DORVA.dbf"),
                                  std::string("/tmp"), "\\" + linux_path.substr(1)}) {
    EXPECT_FALSE(dos.Exists(name)) << name;
    EXPECT_EQ(dos.MakeDirectory(name + "\\NEW").os_error(), ENOENT) << name;
    EXPECT_EQ(dos.Create(name + "\\NEW.DBF").status().os_error(), ENOENT) << name;
  }
  EXPECT_EQ(dos.MissingDriveHint("\\DORVA.dbf"),
            "Hint: \"\\DORVA.dbf\" starts at the root of a DOS drive, and no drive is mapped "
            "here; set DORVA_DRIVE_C (or the reader's drive letter) to the drive's Linux "
            "directory and start inside it.");
  EXPECT_EQ(dos.MissingDriveHint("d:\\mail"),
            "Hint: drive D: is not mapped; set DORVA_DRIVE_D to the Linux directory that stands "
            "for it.");
  EXPECT_EQ(dos.MissingDriveHint("C:\\mail"), "");  // mapped
}

TEST(DosNamesOverAFake, WorkOverAnyFileSystem) {
  MemoryFileSystem memory;
  ASSERT_TRUE(memory.MakeDirectory("/dos").ok());
  memory.AddFile("/dos/Reader.ini", "BASEDIR=X\r\n");
  const char* environment[] = {"DORVA_DRIVE_C=/dos", nullptr};
  DosFileSystem dos(memory, environment);
  EXPECT_TRUE(dos.Exists("c:\\READER.INI"));
  EXPECT_EQ(dos.Expand("x"), ".\\X");  // the fake's current directory is its root
}

}  // namespace
}  // namespace dorva
