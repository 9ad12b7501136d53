#include "config/configuration.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/base/run_stop.h"
#include "support/faulting_file_system.h"
#include "support/memory_file_system.h"

namespace dorva::config {

void PrintTo(const Configuration& c, std::ostream* out) {
  *out << "{base \"" << c.base_directory << "\", import \"" << c.import_directory
       << "\", extract \"" << c.extract_directory << "\", area order " << c.area_order
       << ", message order " << c.message_order << ", version \"" << c.version_marker << "\"}";
}

namespace {

// The console lines.
struct Console : ui::ScreenObserver {
  explicit Console(ui::Screen& s) : screen(s) { screen.SetObserver(this); }
  void OnConsoleText(std::string_view text) override { lines.back() += text; }
  void OnConsoleLineEnd() override { lines.emplace_back(); }
  void OnDialogLine(std::string_view) override {}
  void OnScreenChanged() override {}

  ui::Screen& screen;
  std::vector<std::string> lines{""};
};

Configuration Load(const std::string& contents) {
  MemoryFileSystem memory;
  memory.AddFile("READER.INI", contents);
  ui::Screen screen;
  return LoadConfiguration(memory, screen, "READER.INI");
}

// The file around each line: a comment and the base directory B before it and an unknown key
// after it, so that a line end that is not seen merges the line into its neighbours.
std::string FileWith(const std::string& line, const std::string& line_end) {
  return "; DORVA reader configuration" + line_end + "BASEDIR=B" + line_end + line + line_end +
         "FOO=1" + line_end;
}

TEST(LoadConfiguration, ReadsEachKindOfLineAsTheReaderWritesThem) {
  struct Case {
    std::string line;
    Configuration expected;
  };
  const std::vector<Case> cases = {
      {"BASEDIR = C:\\BASE\\ ; tables", {.base_directory = "C:\\BASE"}},
      {"BASEDIR=C:\\", {.base_directory = "C:"}},
      {"BASEDIR=C:\\BASE\\\\", {.base_directory = "C:\\BASE\\"}},
      {"basedir=x", {.base_directory = "x"}},
      {"   BaseDir   =   x   ", {.base_directory = "x"}},
      {"BASEDIR\t=x", {}},
      {";BASEDIR=x", {}},
      {"//BASEDIR=x", {}},
      {"&&BASEDIR=x", {}},
      {"BASEDIR=x//y", {.base_directory = "x"}},
      {"BASEDIR=x;y", {.base_directory = "x"}},
      {"BASEDIR=x&&y", {.base_directory = "x"}},
      {"BASEDIR=x /y; z//w", {.base_directory = "x /y"}},
      {"BASEDIR=", {}},
      {"BASEDIR=   ; nothing", {}},
      {"BASEDIR", {}},
      {"BASEDIR=\tx", {.base_directory = "\tx"}},
      {"BASEDIR=a=b", {.base_directory = "a=b"}},
      {"X=a=b", {}},
      {"IMPORTDIR= In\\ ", {.import_directory = "In"}},
      {"EXTRACTDIR=C:\\OUT\\", {.extract_directory = "C:\\OUT"}},
      {"LASTUPDATE=abcdefghijklmnop", {.version_marker = "abcdefghijkl"}},
      {"LASTUPDATE=DORVA95", {.version_marker = "DORVA95"}},
      {"AREAORDER=2x", {}},
      {"AREAORDER=two", {}},
      {"AREAORDER=-1", {.area_order = -1}},
      {"AREAORDER=+2", {.area_order = 2}},
      {"AREAORDER=$10", {.area_order = 16}},
      {"AREAORDER=40000", {.area_order = 32767}},
      {"AREAORDER=-40000", {.area_order = -32768}},
      {"AREAORDER=99999999999", {}},
      {"MSGORDER=3", {.message_order = 3}},
      {"MSGORDER=$ff", {.message_order = 255}},
      {"EDITOR=anything", {}},
      {"FOO=1", {}},
      // Code page 866 small letters in a key are upper-cased too, and so never match.
      {"\xA1\xA0\xA7\xA0=x", {}},
  };
  for (const std::string line_end : {"\r\n", "\n", "\r"}) {
    for (auto [line, expected] : cases) {
      // A line that sets no base directory leaves the one before it.
      if (expected.base_directory.empty()) expected.base_directory = "B";
      EXPECT_EQ(Load(FileWith(line, line_end)), expected) << line << " ended by "
                                                          << (line_end == "\n" ? "LF" : "CR");
    }
  }
}

TEST(LoadConfiguration, SkipsAByteOrderMarkOnlyAtTheStartOfTheFile) {
  EXPECT_EQ(Load("\xEF\xBB\xBF"
                 "BASEDIR=BASE\n")
                .base_directory,
            "BASE");
  EXPECT_EQ(Load("\xEF\xBB\xBF"
                 "\r\nBASEDIR=BASE\n")
                .base_directory,
            "BASE");
  EXPECT_EQ(Load("BASEDIR=A\r\n\xEF\xBB\xBF"
                 "BASEDIR=BASE\n")
                .base_directory,
            "A");
}

TEST(LoadConfiguration, KeepsTheLastNonEmptyValueOfAKey) {
  EXPECT_EQ(Load("BASEDIR=a\r\nBASEDIR=b\r\n").base_directory, "b");
  EXPECT_EQ(Load("BASEDIR=a\r\nBASEDIR=\r\nBASEDIR= ; none\r\n").base_directory, "a");
}

TEST(LoadConfiguration, LeavesTheStartValuesForWhatTheFileDoesNotSet) {
  EXPECT_EQ(Load("BASEDIR=x"), Configuration{.base_directory = "x"});  // no line end needed
  // A lone backslash names the root of the current drive, which is still a base directory.
  EXPECT_EQ(Load("BASEDIR=\\\r\n"), Configuration{});
}

TEST(LoadConfiguration, CutsLinesAt255Characters) {
  const std::string value(300, 'd');
  const Configuration loaded = Load("BASEDIR=" + value + "\r\nLASTUPDATE=" + value + "\r\n");
  EXPECT_EQ(loaded.base_directory, value.substr(0, 255 - 8));
  EXPECT_EQ(loaded.version_marker, value.substr(0, 12));
}

TEST(LoadConfiguration, ReadsTheInstalledReadersFile) {
  std::ifstream in(DORVA_FIXTURES_DIR "/install-sample/install/READER.INI", std::ios::binary);
  ASSERT_TRUE(in);
  const Configuration loaded = Load(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(loaded, (Configuration{.base_directory = "BASE",
                                   .import_directory = "INBOUND",
                                   .extract_directory = "OUTBOUND",
                                   .version_marker = "DORVA95"}));
}

struct Failure {
  const char* what;
  std::vector<std::string> lines;
};

// Runs the loader as the run sequence would, with its stop caught as the exit path does.
std::vector<std::string> LinesOfAFailedLoad(FileSystem& files) {
  ui::Screen screen;
  Console console(screen);
  try {
    LoadConfiguration(files, screen, "READER.INI");
    ADD_FAILURE() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitStopped);
  }
  console.lines.pop_back();  // the empty line after the last line end
  return console.lines;
}

TEST(LoadConfiguration, EndsTheRunWhenTheFileCannotBeHad) {
  {
    MemoryFileSystem memory;
    EXPECT_EQ(LinesOfAFailedLoad(memory),
              (std::vector<std::string>{
                  "", "*** File READER.INI not found!",
                  "It was looked for in .: dorva-convert runs in the reader's directory, the one "
                  "that holds its READER.INI."}));
  }
  {
    MemoryFileSystem memory;
    ASSERT_TRUE(memory.MakeDirectory("READER.INI").ok());
    EXPECT_EQ(LinesOfAFailedLoad(memory),
              (std::vector<std::string>{"*** Open error of \"READER.INI\": Is a directory"}));
  }
  {
    MemoryFileSystem memory;
    memory.AddFile("READER.INI", "BASEDIR=x\r\n");
    FaultingFileSystem faulting(memory);
    faulting.FailAt(2, EACCES);  // the open, after the existence check
    EXPECT_EQ(LinesOfAFailedLoad(faulting),
              (std::vector<std::string>{"*** Open error of \"READER.INI\": Permission denied"}));
  }
  {
    MemoryFileSystem memory;
    memory.AddFile("READER.INI", "BASEDIR=x\r\n");
    FaultingFileSystem faulting(memory);
    faulting.FailAt(3, EIO);  // the first read
    EXPECT_EQ(LinesOfAFailedLoad(faulting),
              (std::vector<std::string>{"*** Read error of \"READER.INI\": Input/output error"}));
  }
}

TEST(ReadConfiguration, GivesTheSettingsOrWhyNotWithoutAWordOnTheConsole) {
  using Outcome = ConfigurationRead::Outcome;
  {
    MemoryFileSystem memory;
    memory.AddFile("READER.INI", "BASEDIR = C:\\BASE\\ \r\nAREAORDER=2\r\n");
    const ConfigurationRead read = ReadConfiguration(memory, "READER.INI");
    EXPECT_EQ(read.outcome, Outcome::kRead);
    EXPECT_EQ(read.configuration, (Configuration{.base_directory = "C:\\BASE", .area_order = 2}));
    EXPECT_EQ(read.configuration, Load("BASEDIR = C:\\BASE\\ \r\nAREAORDER=2\r\n"));
  }
  {
    MemoryFileSystem memory;
    EXPECT_EQ(ReadConfiguration(memory, "READER.INI").outcome, Outcome::kMissing);
  }
  {
    MemoryFileSystem memory;
    ASSERT_TRUE(memory.MakeDirectory("READER.INI").ok());
    const ConfigurationRead read = ReadConfiguration(memory, "READER.INI");
    EXPECT_EQ(read.outcome, Outcome::kCannotOpen);
    EXPECT_EQ(read.failure.os_error(), EISDIR);
  }
  {
    MemoryFileSystem memory;
    memory.AddFile("READER.INI", "BASEDIR=x\r\n");
    FaultingFileSystem faulting(memory);
    faulting.FailAt(3, EIO);  // the first read
    const ConfigurationRead read = ReadConfiguration(faulting, "READER.INI");
    EXPECT_EQ(read.outcome, Outcome::kCannotRead);
    EXPECT_EQ(read.failure.os_error(), EIO);
    EXPECT_EQ(read.configuration, Configuration{});  // a part of a file is no configuration
  }
}

TEST(LoadConfiguration, EndsTheRunBeforeAnyQuestionWhenTheFileNamesNoBaseDirectory) {
  const std::vector<std::string> said = {
      "READER.INI (in .) has no BASEDIR line; the reader's set-up writes it"};
  for (const char* contents :
       {"",
        "\x1A"
        "BASEDIR=x\r\n",
        "; only\r\n// comments\r\n", "\r\n\r\n", "IMPORTDIR=IN\r\nEXTRACTDIR=OUT\r\n",
        "BASEDIR=\r\n", "garbage\x01\xFF\r\n"}) {
    MemoryFileSystem memory;
    memory.AddFile("READER.INI", contents);
    EXPECT_EQ(LinesOfAFailedLoad(memory), said) << testing::PrintToString(contents);
  }
}

}  // namespace
}  // namespace dorva::config
