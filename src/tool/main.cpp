// dorva-tool: the companion of the converter, for looking into tables and memo streams and
// archiving whole installations.
// The first word names the command; each command reads its own options and has its own help.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/posix_file_system.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/output_charset.h"

namespace {

using dorva::tool::Command;

const Command* const kCommands[] = {
    &dorva::tool::kDumpCommand,    &dorva::tool::kExportCommand,  &dorva::tool::kMemoCommand,
    &dorva::tool::kCheckCommand,   &dorva::tool::kReindexCommand, &dorva::tool::kRepairCommand,
    &dorva::tool::kImplodeCommand, &dorva::tool::kExplodeCommand, &dorva::tool::kArchiveCommand,
};

constexpr char kUsage[] = "Usage: dorva-tool COMMAND [ARGS...]\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::puts("Looks into the tables and compressed memos of a DORVA installation.\n\nCommands:");
  for (const Command* c : kCommands) {
    std::string synopsis(c->name);
    if (!c->arguments.empty()) synopsis += " " + std::string(c->arguments);
    std::printf("  %s\n      %.*s\n", synopsis.c_str(), static_cast<int>(c->summary.size()),
                c->summary.data());
  }
  std::puts(
      "\nOptions:\n"
      "  -h, --help        show this help and exit\n"
      "  -V, --version     show the version and exit\n"
      "  --charset NAME    write text in character set NAME (an iconv name) rather than the\n"
      "                    locale's, and exports and JSON in it rather than in UTF-8\n\n"
      "Exit status: 0 success, 1 a fault found or bad usage, 2 a file that could not be\n"
      "read or written.\n"
      "Run 'dorva-tool COMMAND --help' for the options of a command.");
}

int BadUsage(const std::string& complaint) {
  dorva::tool::ShowError({}, dorva::Status::Fault({}, complaint),
                         std::string(kUsage) + "Try 'dorva-tool --help' for more information.\n");
  return dorva::tool::kToolFault;
}

// What a command writes on standard output.
dorva::tool::Output OutputOf(std::string_view command, dorva::tool::Args args) {
  using dorva::tool::Output;
  const auto has = [args](std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
  };
  if (command == "implode" || command == "explode") return Output::kBytes;
  if (command == "memo") return has("--raw") || has("--stream") ? Output::kBytes : Output::kText;
  if (command == "export") return Output::kData;
  if (command == "dump" && has("--json")) return Output::kData;
  return Output::kText;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  std::string complaint;
  if (!dorva::tool::TakeCharsetOption(words, complaint)) return BadUsage(complaint);
  if (words.empty()) return BadUsage("no command given");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "--version" || words[0] == "-V") {
    if (words[0] == "--help" || words[0] == "-h") {
      PrintHelp();
    } else {
      std::puts("dorva-tool " DORVA_VERSION);
    }
    const dorva::Status written = dorva::tool::StandardOutputWritten();
    return written.ok() ? 0 : dorva::tool::Fail({}, written);
  }
  dorva::PosixFileSystem fs;
  for (const Command* c : kCommands) {
    if (words[0] != c->name) continue;
    const dorva::tool::Args args = dorva::tool::Args(words).subspan(1);
    dorva::tool::TranslateStandardStreams(OutputOf(c->name, args));
    const int status = dorva::tool::RunCommand(*c, fs, args);
    // What the translation still held is written now; losing it fails a run that succeeded.
    errno = 0;
    if (!dorva::tool::EndTranslation() && status == dorva::tool::kToolOk) {
      const int error = errno != 0 ? errno : EIO;
      return dorva::tool::Fail(
          c->name, dorva::Status::OsError(error, "standard output",
                                          "cannot be written: " + dorva::SystemReason(error)));
    }
    return status;
  }
  const std::string word(words[0]);
  return BadUsage((word.starts_with('-') ? "unknown option '" : "unknown command '") + word + "'");
}
