// The converter's command line, read the GNU way: short and long options, "--" ending them.
// With no arguments a run does what it always did.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dorva::convert {

// What the options ask of a conversion run.
struct ConvertOptions {
  std::string log_file;          // --log FILE: the run's lines appended there; empty for none
  bool answer_yes = false;       // every question answered "Yes Please."
  bool check_only = false;       // a dry run: report, change nothing
  std::string backup_directory;  // where the old sets are copied first; empty: no backup
  int jobs = 0;                  // --jobs N: threads compressing the texts; 0: one per core
  std::string charset;           // --charset NAME: the terminal's set; empty: the locale's
};

// The most threads --jobs may ask for.
inline constexpr int kMaxJobs = 64;

struct CommandLine {
  enum class Action { kConvert, kShowHelp, kShowVersion, kUsageError };
  Action action = Action::kConvert;
  ConvertOptions options;
  std::string complaint;  // what is wrong, for kUsageError
};

// Reads the arguments after the program name, left to right; --help and --version end the
// reading, and so does the first mistake.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The text of --help and of --version, each ending in a line feed.
std::string HelpText();
std::string VersionText();

// The two lines of a usage error, for standard error.
std::string UsageErrorText(std::string_view complaint);

}  // namespace dorva::convert
