// dorva-convert: upgrades the reader's databases in the current directory from the DORVA-95
// layout to DORVA-96.
#include <cstdio>
#include <string_view>
#include <vector>

#include "convert/command_line.h"
#include "convert/program.h"

int main(int argc, char** argv) {
  using dorva::convert::CommandLine;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine line = dorva::convert::ParseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::kShowHelp:
      return dorva::convert::WriteToStandardOutput(dorva::convert::HelpText());
    case CommandLine::Action::kShowVersion:
      return dorva::convert::WriteToStandardOutput(dorva::convert::VersionText());
    case CommandLine::Action::kUsageError:
      std::fputs(dorva::convert::UsageErrorText(line.complaint).c_str(), stderr);
      return 1;
    case CommandLine::Action::kConvert:
      break;
  }
  return dorva::convert::RunDorvaConvert(line.options);
}
