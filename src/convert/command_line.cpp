#include "convert/command_line.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/console/charset.h"

namespace dorva::convert {

namespace {

using Action = CommandLine::Action;

struct OptionSpec {
  char short_name;  // '\0' when the option has none
  std::string_view long_name;
  std::string_view argument;  // the argument's name in the help; empty for a switch
  std::string_view help;
  // False for an argument the option cannot take.
  bool (*apply)(CommandLine& line, std::string_view argument);
  // What the complaint about such an argument calls it.
  std::string_view refusal = "invalid argument";
};

// A whole number from 1 to kMaxJobs, in decimal digits alone.
bool ApplyJobs(CommandLine& line, std::string_view argument) {
  int jobs = 0;
  const char* end = argument.data() + argument.size();
  const auto [stop, error] = std::from_chars(argument.data(), end, jobs);
  if (error != std::errc() || stop != end || jobs < 1 || jobs > kMaxJobs) return false;
  line.options.jobs = jobs;
  return true;
}

// A set iconv knows by that name.
bool ApplyCharset(CommandLine& line, std::string_view argument) {
  if (!console::Charset::Named(argument)) return false;
  line.options.charset = argument;
  return true;
}

// One line per option.
constexpr OptionSpec kOptions[] = {
    {'h', "help", "", "show this help and exit",
     [](CommandLine& line, std::string_view) {
       line.action = Action::kShowHelp;
       return true;
     }},
    {'V', "version", "", "show the version and exit",
     [](CommandLine& line, std::string_view) {
       line.action = Action::kShowVersion;
       return true;
     }},
    {'\0', "log", "FILE", "append the run's lines, warnings and summary to FILE",
     [](CommandLine& line, std::string_view file) {
       line.options.log_file = file;
       return true;
     }},
    {'\0', "check", "", "report what a run would do, changing, creating and asking nothing",
     [](CommandLine& line, std::string_view) {
       line.options.check_only = true;
       return true;
     }},
    {'\0', "backup", "DIR", "copy the tables into DIR before any of them is changed",
     [](CommandLine& line, std::string_view dir) {
       line.options.backup_directory = dir;
       return true;
     }},
    {'j', "jobs", "N", "compress the message texts on N threads (1 to 64; default: one a core)",
     ApplyJobs},
    {'\0', "charset", "NAME", "talk to the terminal in character set NAME (an iconv name)",
     ApplyCharset, "unknown character set"},
    {'y', "yes", "", "answer every question \"Yes Please.\" without reading the keyboard",
     [](CommandLine& line, std::string_view) {
       line.options.answer_yes = true;
       return true;
     }},
};

const OptionSpec* FindShort(char name) {
  for (const auto& spec : kOptions) {
    if (spec.short_name != '\0' && spec.short_name == name) return &spec;
  }
  return nullptr;
}

// An exact name, or else a prefix of exactly one long option's name.
std::vector<const OptionSpec*> FindLong(std::string_view name) {
  std::vector<const OptionSpec*> prefixed;
  for (const auto& spec : kOptions) {
    if (spec.long_name == name) return {&spec};
    if (spec.long_name.starts_with(name)) prefixed.push_back(&spec);
  }
  return prefixed;
}

class Reader {
 public:
  explicit Reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  CommandLine Read() {
    bool options_ended = false;
    while (next_ < arguments_.size() && line_.action == Action::kConvert) {
      const std::string_view word = arguments_[next_++];
      if (!options_ended && word == "--") {
        options_ended = true;
      } else if (!options_ended && word.starts_with("--")) {
        ReadLong(word.substr(2));
      } else if (!options_ended && word.size() > 1 && word.starts_with('-')) {
        ReadShorts(word.substr(1));
      } else {
        Complain("unexpected argument '" + std::string(word) + "'");
      }
    }
    return line_;
  }

 private:
  void ReadLong(std::string_view word) {
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const auto found = name.empty() ? std::vector<const OptionSpec*>{} : FindLong(name);
    if (found.empty()) return Complain("unrecognized option '--" + std::string(word) + "'");
    if (found.size() > 1) return Complain("option '--" + std::string(name) + "' is ambiguous");
    const OptionSpec& spec = *found.front();
    const std::string shown = "--" + std::string(spec.long_name);
    if (spec.argument.empty()) {
      if (equals != std::string_view::npos) {
        return Complain("option '" + shown + "' doesn't allow an argument");
      }
      spec.apply(line_, {});
      return;
    }
    if (equals != std::string_view::npos) return Apply(spec, shown, word.substr(equals + 1));
    if (next_ == arguments_.size()) return Complain("option '" + shown + "' requires an argument");
    Apply(spec, shown, arguments_[next_++]);
  }

  // A cluster of short options such as "-yc"; one taking an argument takes the rest of the
  // word, or else the next word.
  void ReadShorts(std::string_view cluster) {
    for (std::size_t i = 0; i < cluster.size() && line_.action == Action::kConvert; ++i) {
      const OptionSpec* spec = FindShort(cluster[i]);
      if (spec == nullptr)
        return Complain("invalid option -- '" + std::string(1, cluster[i]) + "'");
      if (spec->argument.empty()) {
        spec->apply(line_, {});
        continue;
      }
      const std::string shown = "-" + std::string(1, cluster[i]);
      if (i + 1 < cluster.size()) return Apply(*spec, shown, cluster.substr(i + 1));
      if (next_ == arguments_.size()) {
        return Complain("option requires an argument -- '" + std::string(1, cluster[i]) + "'");
      }
      return Apply(*spec, shown, arguments_[next_++]);
    }
  }

  void Apply(const OptionSpec& spec, const std::string& shown, std::string_view argument) {
    if (argument.empty()) return Complain("option '" + shown + "' needs a non-empty argument");
    if (!spec.apply(line_, argument)) {
      Complain(std::string(spec.refusal) + " '" + std::string(argument) + "' for '" + shown + "'");
    }
  }

  void Complain(std::string complaint) {
    line_.action = Action::kUsageError;
    line_.complaint = std::move(complaint);
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  CommandLine line_;
};

std::string OptionSynopsis(const OptionSpec& spec) {
  std::string synopsis = spec.short_name != '\0' ? std::string{'-', spec.short_name, ','} : "   ";
  synopsis += " --" + std::string(spec.long_name);
  if (!spec.argument.empty()) synopsis += " " + std::string(spec.argument);
  return synopsis;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  return Reader(arguments).Read();
}

std::string HelpText() {
  std::string text =
      "Usage: dorva-convert [OPTION]...\n"
      "Upgrades the DORVA-95 databases of the reader whose READER.INI is in the current\n"
      "directory to the DORVA-96 layout. With no options it asks before it creates anything.\n"
      "\n"
      "Options:\n";
  std::size_t width = 0;
  for (const auto& spec : kOptions) width = std::max(width, OptionSynopsis(spec).size());
  for (const auto& spec : kOptions) {
    const std::string synopsis = OptionSynopsis(spec);
    text += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') +
            std::string(spec.help) + "\n";
  }
  text +=
      "\n"
      "Exit status: 0 converted or nothing to convert, 1 stopped by the operator, the\n"
      "configuration or bad usage, 2 a table or file error, 128+N stopped by signal N.\n";
  return text;
}

std::string VersionText() { return "dorva-convert " DORVA_VERSION "\n"; }

std::string UsageErrorText(std::string_view complaint) {
  return "dorva-convert: " + std::string(complaint) +
         "\nTry 'dorva-convert --help' for more information.\n";
}

}  // namespace dorva::convert
