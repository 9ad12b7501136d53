#include "db/engine.h"
#include "db/table_schemas.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace dorva::db {
namespace {

using xbase::HalcyonErrorLine;

using xbase::testing::TempDirectory;

class RecordingConsole final : public ConsolePort {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  void Bell() override { lines.emplace_back("<bell>"); }
  void WaitKey() override { lines.emplace_back("<key>"); }
  std::vector<std::string> lines;
};

std::size_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

class EngineTest : public ::testing::Test {
 protected:
  // Runs an operation that must end the run, and gives the status it ends with.
  template <typename Operation>
  int StopStatus(Operation operation) {
    try {
      operation();
    } catch (const RunStop& stop) {
      return stop.status;
    }
    return -1;
  }

  void MakeMessageBase(const std::string& path) {
    engine.CreateTable(path, kMessageLayout);
    engine.Use(path, "WORK");
    const std::pair<const char*, const char*> messages[] = {
        {"Zeta", "bob"}, {"alpha", "Carol"}, {"Mid", "al"}, {"beta", "Al"}};
    for (const auto& [subj, from] : messages) {
      engine.BlankRecord();
      engine.AppendRecord();
      engine.FieldPut("SUBJ", subj);
      engine.FieldPut("FROM", from);
      engine.FieldPut("DATE", engine.DateToText(engine.Today()));
      engine.WriteRecord();
    }
    engine.IndexOn(path + ".cdx", {"Subj", "UPPER(SUBJ)"});
    engine.IndexOn(path + ".cdx", {"From", "UPPER(FROM)"});
  }

  std::vector<std::uint32_t> Walk() {
    std::vector<std::uint32_t> seen;
    for (engine.GoTop(); !engine.Eof(); engine.Skip(1)) seen.push_back(engine.RecordNumber());
    return seen;
  }

  TempDirectory dir;
  PosixFileSystem fs;
  FakeClock clock{{2026, 12, 22}};
  RecordingConsole console;
  Engine engine{fs, clock, console};
};

TEST(HalcyonErrorLine, ShowsCodeSubCodeAndText) {
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1003, 1298, "SUBJ")), "Halcyon Error 1003, SubCode 1298, SUBJ");
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1008, 0, "Area not active")),
            "Halcyon Error 1008, SubCode 0, Area not active");
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1107, 2, "C:\\BASE\\X.DBF")),
            "Halcyon Error 1107, SubCode 2, C:\\BASE\\X.DBF");
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1122, -7, "Tag Field is Empty")),
            "Halcyon Error 1122, Tag Field is Empty");  // a warning shows no sub-code
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1008, 0, "")), "Halcyon Error 1008, SubCode 0");
  // With an OS error behind it, the line ends with the system's reason.
  EXPECT_EQ(HalcyonErrorLine(Status::Engine(1109, ENOSPC, "BASE\\$$$$$$$$.FPT: memo cannot be "
                                            "written", ENOSPC)),
            "Halcyon Error 1109, SubCode 28, BASE\\$$$$$$$$.FPT: memo cannot be written: No space "
            "left on device");
  EXPECT_EQ(HalcyonErrorLine(Status::OsError(EACCES, "BASE\\DORVA.DBF")),
            "Halcyon Error 1109, SubCode 13, BASE\\DORVA.DBF: Permission denied");
}

TEST_F(EngineTest, CreateTableWritesTheNewMessageBase) {
  const std::string path = dir.Path("msg");
  engine.CreateTable(path, kMessageLayout);
  EXPECT_EQ(FileSize(dir.Path("MSG.DBF")), 322u);
  EXPECT_EQ(FileSize(dir.Path("MSG.FPT")), 512u);
  EXPECT_FALSE(fs.Exists(dir.Path("MSG.CDX")));
  engine.CreateTable(dir.Path("none"), {});
  EXPECT_FALSE(fs.Exists(dir.Path("NONE.DBF")));
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(EngineTest, OrderNumbersFollowTheTagDirectory) {
  MakeMessageBase(dir.Path("MSG"));
  engine.SetIndex(dir.Path("MSG") + ".cdx", "SUBJ");
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{2, 4, 3, 1}));
  struct Case {
    std::int16_t order;
    std::vector<std::uint32_t> walk;
  };
  for (const Case& c : {Case{2, {2, 4, 3, 1}}, Case{1, {3, 4, 1, 2}}, Case{0, {1, 2, 3, 4}},
                        Case{-1, {1, 2, 3, 4}}, Case{3, {1, 2, 3, 4}}}) {
    engine.SetOrder(c.order);
    EXPECT_EQ(Walk(), c.walk) << c.order;
  }
  engine.GoTo(2);
  EXPECT_EQ(Trim(engine.FieldGet("SUBJ")), "alpha");
  EXPECT_EQ(engine.FieldGet("DATE"), "20261222");
  EXPECT_EQ(engine.FieldGet("NEW"), " ");
}

TEST_F(EngineTest, ErrorsAreOneLineAndEndTheRun) {
  MakeMessageBase(dir.Path("MSG"));
  struct Case {
    std::function<void()> operation;
    std::string line;
  };
  std::uint8_t buffer[8];
  const std::string missing = dir.Path("NOSUCH.DBF");
  const std::string table = dir.Path("MSG") + ".DBF";  // a field error names the table too
  const Case cases[] = {
      {[&] { engine.FieldGet("NOSUCH"); }, "Halcyon Error 1003, SubCode 1298, NOSUCH in " + table},
      {[&] { engine.FieldPut("NOSUCH", "x"); },
       "Halcyon Error 1003, SubCode 1298, NOSUCH in " + table},
      {[&] { engine.Fail(engine.TryMemoRead("SUBJ", buffer).status()); },
       "Halcyon Error 1004, SubCode 1299, SUBJ in " + table},
      {[&] { engine.MemoWrite("FROM", buffer); },
       "Halcyon Error 1004, SubCode 1299, FROM in " + table},
      {[&] { engine.Use(missing, "X"); },
       "Halcyon Error 1107, SubCode 2, " + missing + ": No such file or directory"},
      {[&] {
         engine.IndexOn(dir.Path("MSG.CDX"), {"", "UPPER(SUBJ)"});
       },
       "Halcyon Error 1122, SubCode 0, Tag Field is Empty"},
      {[&] {
         engine.SelectArea(7);
         engine.GoTop();
       },
       "Halcyon Error 1008, SubCode 0, Area not active"},
  };
  for (const Case& c : cases) {
    console.lines.clear();
    EXPECT_EQ(StopStatus(c.operation), kExitFileError) << c.line;
    EXPECT_EQ(console.lines, std::vector<std::string>{c.line});
  }
}

TEST_F(EngineTest, MemosReadInFullOrAsFarAsWanted) {
  MakeMessageBase(dir.Path("MSG"));
  engine.GoTo(1);
  std::vector<std::uint8_t> text(70000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i);
  engine.MemoWrite("TEXT", text);
  engine.WriteRecord();
  engine.GoTo(1);
  EXPECT_EQ(engine.TryMemoLength("TEXT").value(), 70000u);
  EXPECT_EQ(engine.TryMemoLength("ATTACHME").value(), 0u);
  std::vector<std::uint8_t> buffer(65523);
  const std::size_t length = engine.TryMemoRead("TEXT", std::span(buffer).first(65520)).value();
  EXPECT_EQ(length, 65520u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 65520, text.begin()));
  std::vector<std::uint8_t> all(80000);
  auto read = engine.TryMemoRead("TEXT", all);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), 70000u);

  engine.FieldPut("TEXT", "99999");
  auto damaged = engine.TryMemoRead("TEXT", all);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.status().code(), xbase::kDamagedFile);
  EXPECT_TRUE(console.lines.empty());  // reported to the caller, not shown
  engine.Warn(damaged.status());          // the run goes on after the key
  EXPECT_EQ(
      console.lines,
      (std::vector<std::string>{
          "<bell>", "", HalcyonErrorLine(Status::Engine(damaged.status().code(), -7, damaged.status().message())), "<key>"}));
  EXPECT_EQ(console.lines[2].rfind("Halcyon Error 1120, " + dir.Path("MSG.FPT"), 0), 0u);
}

TEST_F(EngineTest, CloseAllSyncsAndLeavesTheTablesReadable) {
  MakeMessageBase(dir.Path("MSG"));
  EXPECT_TRUE(engine.CloseAll(Sync::kToStorage).ok());
  EXPECT_EQ(FileSize(dir.Path("MSG.DBF")), 321u + 4 * 162 + 1);
  engine.Use(dir.Path("MSG.DBF"), "");
  engine.SetIndex(dir.Path("MSG.cdx"), "FROM");
  EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{3, 4, 1, 2}));
  EXPECT_TRUE(engine.Select("MSG"));
  EXPECT_EQ(engine.DateToText({}), "        ");
  EXPECT_EQ(engine.DateToText({1996, 3, 7}), "19960307");
}

// The converter's own paths: DOS names, lower-case extensions, on a case-sensitive disk.
TEST(EngineOnDosNames, AMessageBaseIsCreatedFoundAndReopened) {
  TempDirectory dir;
  std::filesystem::create_directory(dir.Path("BASE"));
  const std::string drive = "DORVA_DRIVE_C=" + dir.Path("");
  const char* const environment[] = {drive.c_str(), nullptr};
  PosixFileSystem native;
  DosFileSystem fs(native, environment);
  FakeClock clock({2026, 12, 22});
  RecordingConsole console;
  Engine engine(fs, clock, console);
  const std::string path = "C:\\BASE\\$$$$$$$$";
  engine.CreateTable(path, kMessageLayout);
  EXPECT_TRUE(fs.Exists(path + ".dbf"));
  EXPECT_TRUE(fs.Exists(path + ".fpt"));
  engine.Use(path, "NEW");
  engine.IndexOn(path + ".cdx", {"Subj", "UPPER(SUBJ)"});
  engine.IndexOn(path + ".cdx", {"From", "UPPER(FROM)"});
  engine.SetIndex(path + ".cdx", "SUBJ");
  for (const char* subj : {"b", "c", "a"}) {
    engine.BlankRecord();
    engine.AppendRecord();
    engine.FieldPut("SUBJ", subj);
    engine.MemoWrite("TEXT", std::vector<std::uint8_t>(100, 't'));
    engine.WriteRecord();
  }
  ASSERT_TRUE(engine.CloseAll(Sync::kToStorage).ok());
  EXPECT_TRUE(std::filesystem::exists(dir.Path("BASE/$$$$$$$$.CDX")));
  engine.Use(path, "WORK");
  engine.SetIndex(path + ".cdx", "SUBJ");
  engine.SetOrder(2);
  std::vector<std::uint32_t> walked;
  for (engine.GoTop(); !engine.Eof(); engine.Skip(1)) walked.push_back(engine.RecordNumber());
  EXPECT_EQ(walked, (std::vector<std::uint32_t>{3, 1, 2}));
  EXPECT_EQ(engine.TryMemoLength("TEXT").value(), 0u);  // at the end: a blank record
  engine.GoTo(1);
  EXPECT_EQ(engine.TryMemoLength("TEXT").value(), 100u);
  EXPECT_TRUE(console.lines.empty());
}

}  // namespace
}  // namespace dorva::db
