// The opening every command of dorva-tool shares: one entry tells a command's name, its
// help, the options and operands it takes and the function that carries it out; RunCommand
// reads the words after the name against it, shows the help or the usage mistake, and only
// then carries the command out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"

namespace dorva::tool {

using Args = std::span<const std::string_view>;

// One option a command takes: its spellings ("-o", "--output") and whether a value follows.
struct OptionSpec {
  std::string_view short_name;  // may be empty
  std::string_view long_name;
  bool takes_value = false;
};

// How many operands a command takes, and the complaint when there are fewer or more.
struct Operands {
  std::size_t fewest = 0;
  std::size_t most = SIZE_MAX;
  std::string_view too_few;
  std::string_view too_many;
};

struct CommandLine;

struct Command {
  std::string_view name;
  std::string_view arguments;  // as the program's help lists them
  std::string_view summary;
  std::string_view help;  // its --help; the first line is the usage line
  std::span<const OptionSpec> options;
  Operands operands;
  // Carries out the command; the exit status: 0 success, 1 a fault found or bad usage, 2 a
  // file that could not be read or written.
  int (*run)(FileSystem& fs, const CommandLine& line);
};

// The words of a command: its operands and the options it was given, each once.
struct CommandLine {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // long name, value
  bool help = false;

  bool Has(std::string_view option) const;
  // The value of an option that takes one; empty when not given.
  std::string Value(std::string_view option) const;
};

// A usage mistake: what is wrong, the command's usage line, and where its help is; 1.
int BadUsage(const Command& command, std::string_view complaint);

// The command carried out on the words after its name, or its help, or its usage mistake.
// The words are read against the options the command takes; -h/--help are always known,
// and a long option's value may follow it or be joined with '='. Standard output is flushed
// at the end: a write to it that failed ends the command with status 2 and the reason.
int RunCommand(const Command& command, FileSystem& fs, Args args);

// Everything written to standard output flushed; the failure, with the system's reason, of a
// write to it that did not go.
Status StandardOutputWritten();

}  // namespace dorva::tool
