#include "tool/command.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "tool/error_line.h"

namespace dorva::tool {

bool CommandLine::Has(std::string_view option) const {
  for (const auto& [name, value] : options)
    if (name == option) return true;
  return false;
}

std::string CommandLine::Value(std::string_view option) const {
  for (const auto& [name, value] : options)
    if (name == option) return value;
  return {};
}

namespace {

// The words as a command line, options stored under their long name; a fault saying what is
// wrong with them.
Result<CommandLine> ReadCommandLine(std::span<const OptionSpec> options, Args args) {
  CommandLine line;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (operands_only || word == "-" || !word.starts_with('-')) {
      line.operands.emplace_back(word);
      continue;
    }
    if (word == "--") {
      operands_only = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
      continue;
    }
    std::optional<std::string> joined;
    if (const std::size_t eq = word.find('='); word.starts_with("--") && eq != word.npos) {
      joined = std::string(word.substr(eq + 1));
      word = word.substr(0, eq);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : options) {
      if (word == s.long_name || (!s.short_name.empty() && word == s.short_name)) spec = &s;
    }
    if (!spec) return Status::Fault({}, "unknown option '" + std::string(word) + "'");
    const std::string name(spec->long_name);
    if (line.Has(name)) return Status::Fault({}, "option " + name + " given twice");
    if (!spec->takes_value) {
      if (joined) return Status::Fault({}, "option " + name + " takes no value");
      line.options.emplace_back(name, "");
    } else if (joined) {
      line.options.emplace_back(name, *joined);
    } else if (i + 1 < args.size()) {
      line.options.emplace_back(name, std::string(args[++i]));
    } else {
      return Status::Fault({}, "option " + std::string(word) + " needs a value");
    }
  }
  return line;
}

}  // namespace

int BadUsage(const Command& command, std::string_view complaint) {
  const std::string usage(command.help.substr(0, command.help.find('\n') + 1));
  ShowError(command.name, Status::Fault({}, std::string(complaint)),
            usage + "Try 'dorva-tool " + std::string(command.name) + " --help' for more.\n");
  return kToolFault;
}

Status StandardOutputWritten() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno != 0 ? errno : EIO;
  if (flushed && std::ferror(stdout) == 0) return Status::Ok();
  return Status::OsError(error, "standard output", "cannot be written: " + SystemReason(error));
}

int RunCommand(const Command& command, FileSystem& fs, Args args) {
  Result<CommandLine> line = ReadCommandLine(command.options, args);
  if (!line.ok()) return BadUsage(command, line.status().message());
  int status = kToolOk;
  if (line->help) {
    std::fwrite(command.help.data(), 1, command.help.size(), stdout);
  } else {
    const std::size_t count = line->operands.size();
    if (count < command.operands.fewest) return BadUsage(command, command.operands.too_few);
    if (count > command.operands.most) return BadUsage(command, command.operands.too_many);
    status = command.run(fs, *line);
  }
  // A failure to write standard output that the command did not tell of itself.
  if (Status written = StandardOutputWritten(); !written.ok() && status != kToolFileError) {
    return Fail(command.name, written);
  }
  return status;
}

}  // namespace dorva::tool
