#include "db/table_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/files/posix_file_system.h"
#include "support/faulting_file_system.h"
#include "support/file_system_wrapper.h"

namespace dorva::db {
namespace {

namespace fs = std::filesystem;

// DOS separators onto a real directory.
class DosSeparators final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  bool Exists(std::string_view p) override { return base().Exists(N(p)); }
  bool IsDirectory(std::string_view p) override { return base().IsDirectory(N(p)); }
  bool IsReadOnly(std::string_view p) override { return base().IsReadOnly(N(p)); }
  Status Delete(std::string_view p) override { return base().Delete(N(p)); }
  Status Rename(std::string_view a, std::string_view b) override {
    return base().Rename(N(a), N(b));
  }
  Status MakeDirectory(std::string_view p) override { return base().MakeDirectory(N(p)); }
  OpenedFile Open(std::string_view p, OpenMode m) override { return base().Open(N(p), m); }
  OpenedFile Create(std::string_view p) override { return base().Create(N(p)); }
  OpenedFile CreateFresh(std::string_view p) override { return base().CreateFresh(N(p)); }
  TakenLock Lock(std::string_view p) override { return base().Lock(N(p)); }
  bool LockedElsewhere(std::string_view p) override { return base().LockedElsewhere(N(p)); }
  Status SyncDirectoryOf(std::string_view p) override { return base().SyncDirectoryOf(N(p)); }
  std::vector<std::string> ListDirectory(std::string_view p) override {
    return base().ListDirectory(N(p));
  }
  std::string Expand(std::string_view p) override { return base().Expand(N(p)); }

 private:
  static std::string N(std::string_view p) {
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  }
};

using Listing = std::map<std::string, std::string>;  // file name -> content

class TableSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("swap_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (auto& e : fs::directory_iterator(dir_)) fs::permissions(e.path(), fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  Listing List() const {
    Listing out;
    for (auto& e : fs::directory_iterator(dir_)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
  void PutOldAndNewSets() {
    Put("NETMAIL.dbf", "old dbf");
    Put("NETMAIL.cdx", "old cdx");
    Put("NETMAIL.fpt", "old fpt");
    Put("$$$$$$$$.dbf", "new dbf");
    Put("$$$$$$$$.cdx", "new cdx");
    Put("$$$$$$$$.fpt", "new fpt");
    Put("TECH.dbf", "other table");
  }
  const Listing kSwapped{{"NETMAIL.dbf", "new dbf"},
                         {"NETMAIL.cdx", "new cdx"},
                         {"NETMAIL.fpt", "new fpt"},
                         {"TECH.dbf", "other table"}};
  fs::path dir_;
  PosixFileSystem disk_;
  DosSeparators files_{disk_};
};

TEST_F(TableSwapTest, TheNewSetTakesTheNameAndNothingElseIsLeft) {
  PutOldAndNewSets();
  TableSwap swap(files_, dir_.string());
  EXPECT_TRUE(swap.Swap("NETMAIL", "$$$$$$$$").ok());
  EXPECT_EQ(List(), kSwapped);
}

TEST_F(TableSwapTest, AnOldFileTheNewSetLacksGoesToo) {
  Put("DORVA.dbf", "old dbf");
  Put("DORVA.cdx", "old cdx");
  Put("DORVA.fpt", "stray memo file");
  Put("$$$$$$$$.dbf", "new dbf");
  Put("$$$$$$$$.cdx", "new cdx");
  TableSwap swap(files_, dir_.string());
  EXPECT_TRUE(swap.Swap("DORVA", "$$$$$$$$").ok());
  EXPECT_EQ(List(), (Listing{{"DORVA.dbf", "new dbf"}, {"DORVA.cdx", "new cdx"}}));
}

TEST_F(TableSwapTest, AReadOnlyOldFileStopsTheSwapBeforeAnythingMoves) {
  PutOldAndNewSets();
  ::chmod((dir_ / "NETMAIL.cdx").c_str(), 0444);
  const Listing before = List();
  TableSwap swap(files_, dir_.string());
  const Status r = swap.Swap("NETMAIL", "$$$$$$$$");
  EXPECT_EQ(r.os_error(), EACCES);
  EXPECT_EQ(r.path(), dir_.string() + "\\NETMAIL.cdx");
  EXPECT_EQ(List(), before);
}

TEST_F(TableSwapTest, AStopAtAnyChangeIsFinishedByTheNextRun) {
  int covered = 0;
  for (long crash_at = 1;; ++crash_at) {
    TearDown();
    SetUp();
    PutOldAndNewSets();
    FaultingFileSystem crashing(files_);
    crashing.CrashAt(crash_at);
    IgnoreResult(TableSwap(crashing, dir_.string()).Swap("NETMAIL", "$$$$$$$$"),
                 "without a crash the swap completes; its status is not what this test looks at");
    const Listing after_crash = List();
    // At every instant the table is whole under its own name, or waiting in the journal.
    const bool old_whole = after_crash.count("NETMAIL.dbf") && after_crash.at("NETMAIL.dbf") == "old dbf";
    EXPECT_TRUE(old_whole || after_crash.count("$$$$$$$$.JNL") || after_crash == kSwapped)
        << "crash at " << crash_at;
    const Status recovered = TableSwap(files_, dir_.string()).Recover();
    EXPECT_TRUE(recovered.ok()) << crash_at << " " << recovered.path();
    const Listing final_state = List();
    const bool untouched = final_state.count("$$$$$$$$.dbf") && final_state.at("NETMAIL.dbf") == "old dbf";
    if (untouched) {
      // Stopped before the journal was complete: the old set stands, the new one is still
      // under the temporary name, which the next conversion deletes first.
      EXPECT_EQ(final_state.at("NETMAIL.cdx"), "old cdx") << crash_at;
      EXPECT_EQ(final_state.at("NETMAIL.fpt"), "old fpt") << crash_at;
    } else {
      EXPECT_EQ(final_state, kSwapped) << "crash at " << crash_at;
    }
    if (!crashing.crashed()) break;
    ++covered;
  }
  EXPECT_GT(covered, 10);
}

TEST_F(TableSwapTest, RecoveryWithoutAJournalChangesNothingAndABadJournalIsReported) {
  PutOldAndNewSets();
  const Listing before = List();
  TableSwap swap(files_, dir_.string());
  EXPECT_TRUE(swap.Recover().ok());
  EXPECT_EQ(List(), before);
  Put("$$$$$$$$.JNL", "DORVA table swap 1\n..\\..\\etc\n$$$$$$$$\ndbf\nend\n");
  const Status r = swap.Recover();
  EXPECT_EQ(r.os_error(), EINVAL);
  Listing with_journal = before;
  with_journal["$$$$$$$$.JNL"] = "DORVA table swap 1\n..\\..\\etc\n$$$$$$$$\ndbf\nend\n";
  EXPECT_EQ(List(), with_journal);
}

}  // namespace
}  // namespace dorva::db
