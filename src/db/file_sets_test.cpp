#include "db/file_sets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "support/temp_directory.h"

namespace dorva::db {
namespace {

namespace fs = std::filesystem;

// A base directory C:\BASE over a real temporary directory; files are named natively, in
// the case a DOS user might have left them.
class FileSets : public ::testing::Test {
 protected:
  FileSets() : drive_("DORVA_DRIVE_C=" + (temp_ / "c")) { fs::create_directories(Base()); }

  fs::path Base() const { return temp_.path() / "c" / "BASE"; }
  void Touch(std::initializer_list<const char*> names, const char* contents = "x") {
    for (const char* name : names) std::ofstream(Base() / name) << contents;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Base())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string Contents(const char* name) const {
    std::ifstream in(Base() / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  DosFileSystem Dos() {
    const char* environment[] = {drive_.c_str(), nullptr};
    return DosFileSystem(posix_, environment);
  }

  test_support::TempDirectory temp_;
  PosixFileSystem posix_;
  std::string drive_;
};

TEST(TablePath, JoinsTheBaseDirectoryAndANameCutTo12) {
  EXPECT_EQ(TablePath("C:\\BASE", "DORVA", ".dbf"), "C:\\BASE\\DORVA.dbf");
  EXPECT_EQ(TablePath("C:\\BASE", "ABCDEFGHIJKLMN", ".cdx"), "C:\\BASE\\ABCDEFGHIJKL.cdx");
  EXPECT_EQ(TablePath("", "DORVA", ".fpt"), "\\DORVA.fpt");
  EXPECT_EQ(TablePath("C:", "NETMAIL"), "C:\\NETMAIL");
}

TEST_F(FileSets, DeleteSetRemovesTheWholeSetAnyCase) {
  Touch({"NETMAIL.DBF", "netmail.cdx", "NetMail.Fpt", "NETMAIL.BAK", "OTHER.DBF"});
  auto dos = Dos();
  DeleteSet(dos, "C:\\BASE", "netmail");
  EXPECT_EQ(Names(), (std::set<std::string>{"NETMAIL.BAK", "OTHER.DBF"}));
}

TEST_F(FileSets, DeleteSetWithoutItsDbfDeletesNothing) {
  Touch({"NETMAIL.CDX", "NETMAIL.FPT"});
  auto dos = Dos();
  DeleteSet(dos, "C:\\BASE", "NETMAIL");
  EXPECT_EQ(Names(), (std::set<std::string>{"NETMAIL.CDX", "NETMAIL.FPT"}));
}

TEST_F(FileSets, ASetWithoutMemoFileIsDeletedWithoutComplaint) {
  Touch({"DORVA.DBF", "DORVA.CDX"}, "old");
  Touch({"$$$$$$$$.DBF", "$$$$$$$$.CDX"}, "new");
  auto dos = Dos();
  DeleteSet(dos, "C:\\BASE", "DORVA");
  EXPECT_EQ(Names(), (std::set<std::string>{"$$$$$$$$.DBF", "$$$$$$$$.CDX"}));
}

TEST_F(FileSets, AReadOnlyDbfSurvivesItsSetsDeletion) {
  Touch({"TECH.DBF", "TECH.CDX", "TECH.FPT"}, "old");
  fs::permissions(Base() / "TECH.DBF", fs::perms::owner_read | fs::perms::group_read);
  auto dos = Dos();
  DeleteSet(dos, "C:\\BASE", "TECH");
  EXPECT_EQ(Names(), (std::set<std::string>{"TECH.DBF"}));
  EXPECT_EQ(Contents("TECH.DBF"), "old");
}

TEST_F(FileSets, LongBaseNamesAreCutTo12) {
  Touch({"ABCDEFGHIJKL.DBF", "ABCDEFGHIJKL.CDX", "ABCDEFGHIJKLMN.DBF"});
  auto dos = Dos();
  DeleteSet(dos, "C:\\BASE", "ABCDEFGHIJKLMN");
  EXPECT_EQ(Names(), (std::set<std::string>{"ABCDEFGHIJKLMN.DBF"}));
}

TEST_F(FileSets, AnEmptyBaseDirectoryIsTheRootOfTheCurrentDrive) {
  fs::create_directories(temp_.path() / "c" / "READER");
  std::ofstream(temp_.path() / "c" / "DORVA.DBF") << "x";
  Touch({"DORVA.DBF"});
  test_support::CurrentDirectoryScope in_reader(temp_.path() / "c" / "READER");
  auto dos = Dos();
  DeleteSet(dos, "", "DORVA");
  EXPECT_FALSE(fs::exists(temp_.path() / "c" / "DORVA.DBF"));
  EXPECT_TRUE(fs::exists(Base() / "DORVA.DBF"));
}

TEST_F(FileSets, RemoveIndexFilesLeavesTableAndMemo) {
  Touch({"NEW.DBF", "NEW.FPT", "NEW.CDX", "NEW.ID1", "new.id2"});
  auto dos = Dos();
  RemoveIndexFiles(dos, "C:\\BASE\\NEW");
  EXPECT_EQ(Names(), (std::set<std::string>{"NEW.DBF", "NEW.FPT"}));
}

}  // namespace
}  // namespace dorva::db
