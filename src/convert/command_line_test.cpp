#include "convert/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace dorva::convert {
namespace {

using Action = CommandLine::Action;

CommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

TEST(ParseCommandLine, ReadsTheActionTheGnuWay) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
  };
  const Case cases[] = {
      {{}, Action::kConvert},
      {{"--"}, Action::kConvert},
      {{"--help"}, Action::kShowHelp},
      {{"-h"}, Action::kShowHelp},
      {{"--he"}, Action::kShowHelp},  // a unique prefix
      {{"--version"}, Action::kShowVersion},
      {{"-V"}, Action::kShowVersion},
      {{"-hV"}, Action::kShowHelp},  // the first one read wins
      {{"--help", "--no-such-option"}, Action::kShowHelp},
      {{"-yh"}, Action::kShowHelp},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.complaint, "");
  }
}

TEST(ParseCommandLine, SetsTheOptionsOfTheRun) {
  EXPECT_FALSE(Parse({}).options.answer_yes);
  EXPECT_FALSE(Parse({}).options.check_only);
  EXPECT_TRUE(Parse({"--check"}).options.check_only);
  EXPECT_EQ(Parse({"-c"}).action, Action::kUsageError);  // --check has no short form
  EXPECT_EQ(Parse({"--backup", "/safe/place"}).options.backup_directory, "/safe/place");
  EXPECT_EQ(Parse({"--backup=old", "-y"}).options.backup_directory, "old");
  EXPECT_EQ(Parse({"--back", "--yes"}).options.backup_directory, "--yes");  // as getopt reads it
  EXPECT_EQ(Parse({}).options.jobs, 0);  // one per core, chosen by the run
  for (const auto& [arguments, jobs] : std::vector<std::pair<std::vector<std::string_view>, int>>{
           {{"--jobs", "4"}, 4}, {{"--jobs=1"}, 1}, {{"-j64"}, 64}, {{"-yj", "08"}, 8}}) {
    const CommandLine line = Parse(arguments);
    EXPECT_EQ(line.action, Action::kConvert) << testing::PrintToString(arguments);
    EXPECT_EQ(line.options.jobs, jobs) << testing::PrintToString(arguments);
  }
  EXPECT_EQ(Parse({}).options.charset, "");  // the locale's
  EXPECT_EQ(Parse({"--charset", "KOI8-R"}).options.charset, "KOI8-R");
  EXPECT_EQ(Parse({"--charset=cp866", "--check"}).options.charset, "cp866");
  for (const auto& arguments :
       std::vector<std::vector<std::string_view>>{{"--yes"}, {"-y"}, {"--ye"}, {"-y", "--"}}) {
    const CommandLine line = Parse(arguments);
    EXPECT_EQ(line.action, Action::kConvert);
    EXPECT_TRUE(line.options.answer_yes) << testing::PrintToString(arguments);
  }
}

TEST(ParseCommandLine, NamesTheFirstMistake) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view complaint;
  };
  const Case cases[] = {
      {{"convert"}, "unexpected argument 'convert'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--hepl"}, "unrecognized option '--hepl'"},
      {{"--=x"}, "unrecognized option '--=x'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, ""},  // help is read before the mistake
      {{"-Vx", "--help"}, ""},
      {{"--help=now"}, "option '--help' doesn't allow an argument"},
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"--backup"}, "option '--backup' requires an argument"},
      {{"--backup="}, "option '--backup' needs a non-empty argument"},
      {{"--jobs", "0"}, "invalid argument '0' for '--jobs'"},
      {{"--jobs=x"}, "invalid argument 'x' for '--jobs'"},
      {{"-j65"}, "invalid argument '65' for '-j'"},
      {{"--jobs", "-2"}, "invalid argument '-2' for '--jobs'"},
      {{"--jobs", "4 "}, "invalid argument '4 ' for '--jobs'"},
      {{"--jobs", "99999999999"}, "invalid argument '99999999999' for '--jobs'"},
      {{"--jobs"}, "option '--jobs' requires an argument"},
      {{"-j"}, "option requires an argument -- 'j'"},
      {{"--charset", "KOI9-R"}, "unknown character set 'KOI9-R' for '--charset'"},
      {{"--charset=UTF-8//TRANSLIT"}, "unknown character set 'UTF-8//TRANSLIT' for '--charset'"},
      {{"--ch", "KOI8-R"}, "option '--ch' is ambiguous"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.complaint, c.complaint) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.action == Action::kUsageError, !c.complaint.empty());
  }
}

TEST(ParseCommandLine, TakesTheLogFileAsTheNextWordOrAfterAnEqualsSign) {
  for (const auto& arguments : {std::vector<std::string_view>{"--log", "run.log"},
                                std::vector<std::string_view>{"--log=run.log"},
                                std::vector<std::string_view>{"--lo", "run.log"}}) {
    const CommandLine line = Parse(arguments);
    EXPECT_EQ(line.action, Action::kConvert) << testing::PrintToString(arguments);
    EXPECT_EQ(line.options.log_file, "run.log");
  }
  EXPECT_EQ(Parse({"--log"}).complaint, "option '--log' requires an argument");
  EXPECT_EQ(Parse({"--log="}).complaint, "option '--log' needs a non-empty argument");
}

TEST(UsageErrorText, NamesTheProgramAndPointsToTheHelp) {
  EXPECT_EQ(UsageErrorText("invalid option -- 'x'"),
            "dorva-convert: invalid option -- 'x'\n"
            "Try 'dorva-convert --help' for more information.\n");
}

}  // namespace
}  // namespace dorva::convert
