#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace dorva::app {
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
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.complaint, "");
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
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.complaint, c.complaint) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.action == Action::kUsageError, !c.complaint.empty());
  }
}

TEST(UsageErrorText, NamesTheProgramAndPointsToTheHelp) {
  EXPECT_EQ(UsageErrorText("invalid option -- 'x'"),
            "dorva-convert: invalid option -- 'x'\n"
            "Try 'dorva-convert --help' for more information.\n");
}

}  // namespace
}  // namespace dorva::app
