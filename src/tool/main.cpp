// dorva-tool: the companion of the converter, for looking into tables and memo streams.
// The first word names the command; each command reads its own options and has its own help.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view arguments;
  std::string_view summary;
  int (*run)(dorva::tool::Args);
};

constexpr Command kCommands[] = {
    {"dump", "TABLE [--tag NAME] [--json] [--wide] [--encoding NAME]",
     "show a table's header, fields, tags and records", dorva::tool::RunDump},
    {"export", "TABLE [--format jsonl|csv|sql] [-o FILE] [OPTIONS]",
     "write a table's records as typed values, memos as text", dorva::tool::RunExport},
    {"memo", "TABLE RECNO FIELD [--raw|--stream]", "write one record's memo as text",
     dorva::tool::RunMemo},
    {"check", "TABLE...", "check every index tag of tables against them", dorva::tool::RunCheck},
    {"reindex", "TABLE...", "rebuild every index tag of tables", dorva::tool::RunReindex},
    {"repair", "TABLE [--dry-run]", "mend the damage a crash leaves in a table and its memo file",
     dorva::tool::RunRepair},
    {"implode", "[-a] [-d 1024|2048|4096] [IN [OUT]]", "compress a file or standard input",
     dorva::tool::RunImplode},
    {"explode", "[IN [OUT]]", "decompress a file or standard input", dorva::tool::RunExplode},
};

constexpr char kUsage[] = "Usage: dorva-tool COMMAND [ARGS...]\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::puts("Looks into the tables and compressed memos of a DORVA installation.\n\nCommands:");
  for (const auto& c : kCommands) {
    std::string synopsis(c.name);
    if (!c.arguments.empty()) synopsis += " " + std::string(c.arguments);
    std::printf("  %s\n      %.*s\n", synopsis.c_str(), static_cast<int>(c.summary.size()),
                c.summary.data());
  }
  std::puts(
      "\nOptions:\n"
      "  -h, --help     show this help and exit\n"
      "  -V, --version  show the version and exit\n\n"
      "Exit status: 0 success, 1 a fault found or bad usage, 2 a file that could not be\n"
      "read or written.\n"
      "Run 'dorva-tool COMMAND --help' for the options of a command.");
}

int BadUsage(const std::string& complaint) {
  std::fprintf(stderr, "dorva-tool: %s\n%sTry 'dorva-tool --help' for more information.\n",
               complaint.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.empty()) return BadUsage("no command given");
  if (words[0] == "--help" || words[0] == "-h") {
    PrintHelp();
    return 0;
  }
  if (words[0] == "--version" || words[0] == "-V") {
    std::puts("dorva-tool " DORVA_VERSION);
    return 0;
  }
  for (const auto& c : kCommands) {
    if (words[0] == c.name) return c.run(dorva::tool::Args(words).subspan(1));
  }
  const std::string word(words[0]);
  return BadUsage((word.starts_with('-') ? "unknown option '" : "unknown command '") + word + "'");
}
