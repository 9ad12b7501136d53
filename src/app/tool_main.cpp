// dorva-tool: the companion of the converter, for looking into tables and memo streams.
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/tool_commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(dorva::tool::Args);
};

constexpr Command kCommands[] = {
    {"dump", "show a table's header, fields and records", dorva::tool::RunDump},
    {"check", "check every index tag of a table against the table", dorva::tool::RunCheck},
    {"reindex", "rebuild every index tag of a table", dorva::tool::RunReindex},
    {"implode", "compress standard input to standard output", dorva::tool::RunImplode},
    {"explode", "decompress standard input to standard output", dorva::tool::RunExplode},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: dorva-tool COMMAND [ARGS...]\n"
               "Looks into the tables and compressed memos of a DORVA installation.\n\n"
               "Commands:\n");
  for (const auto& c : kCommands) {
    std::fprintf(out, "  %-9.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  }
  std::fprintf(out, "\nRun 'dorva-tool COMMAND --help' for the options of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.empty()) {
    PrintUsage(stderr);
    return 1;
  }
  if (words[0] == "--help" || words[0] == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  for (const auto& c : kCommands) {
    if (words[0] == c.name) return c.run(dorva::tool::Args(words).subspan(1));
  }
  std::fprintf(stderr, "dorva-tool: unknown command '%.*s'\n", static_cast<int>(words[0].size()),
               words[0].data());
  PrintUsage(stderr);
  return 1;
}
