#include "config/configuration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "db/file_services.h"
#include "platform/base/cp866.h"
#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"

namespace dorva::config {

namespace {

// Applied one after the other; together they leave the text before the earliest marker.
constexpr std::array<std::string_view, 3> kCommentMarkers = {"//", "&&", ";"};

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string WithoutComments(std::string_view line) {
  std::string text(line);
  for (const auto marker : kCommentMarkers) {
    const auto at = text.find(marker);
    if (at == std::string::npos) continue;
    text.resize(at);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return text;
}

// The orders are 16-bit; a number beyond that range takes the nearest end of it.
std::int16_t ToOrder(std::string_view value) {
  constexpr std::int32_t kLowest = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(std::clamp(ToNumber(value), kLowest, kHighest));
}

void ApplyLine(std::string_view line, Configuration& configuration) {
  const std::string text = WithoutComments(line);
  const auto equals = text.find('=');
  if (equals == std::string::npos) return;
  const std::string key = Trim(UpperCase(std::string_view(text).substr(0, equals)));
  const std::string value = Trim(std::string_view(text).substr(equals + 1));
  if (value.empty()) return;

  if (key == "IMPORTDIR") {
    configuration.import_directory = Cut(value);
  } else if (key == "EXTRACTDIR") {
    configuration.extract_directory = Cut(value);
  } else if (key == "BASEDIR") {
    configuration.base_directory = Cut(value);
  } else if (key == "AREAORDER") {
    configuration.area_order = ToOrder(value);
  } else if (key == "MSGORDER") {
    configuration.message_order = ToOrder(value);
  } else if (key == "LASTUPDATE") {
    configuration.version_marker = Cut(value, kMaxName);
  }
  // EDITOR is the reader's own business, like every other key.
}

[[noreturn]] void StopWith(ui::Screen& screen, const std::string& message) {
  screen.WriteLine(message);
  StopRun(kExitStopped);
}

// ": " and the system's reason for a failure, after the line it explains.
std::string Reason(const Status& failure) {
  return failure.os_error() != 0 ? ": " + SystemReason(failure.os_error()) : "";
}

// The directory READER.INI is looked for in, as the operator knows it.
std::string CurrentDirectory(FileSystem& files) { return Utf8ToCp866Shown(files.NativePath(".")); }

// Trimmed, and one trailing backslash dropped: "C:\" becomes "C:", which still names the
// root once a table path adds its backslash.

void NormaliseDirectory(std::string& directory) {
  directory = Trim(directory);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
}

// Reads the key=value lines into `configuration`; how the reading ended.
ConfigurationRead ReadLines(FileSystem& files, const std::string& name,
                            Configuration& configuration) {
  if (!db::FileExists(files, name)) return {ConfigurationRead::Outcome::kMissing, {}, {}};
  db::TextFile text;
  if (Status opened = db::OpenTextFile(files, text, name); !opened.ok()) {
    return {ConfigurationRead::Outcome::kCannotOpen, std::move(opened), {}};
  }
  bool first_line = true;
  for (std::string line; db::ReadTextLine(text, line); first_line = false) {
    // An editor on Linux may start the file with a UTF-8 byte order mark.
    if (first_line && line.starts_with(kUtf8ByteOrderMark))
      line.erase(0, kUtf8ByteOrderMark.size());
    ApplyLine(line, configuration);
  }
  // A file that cannot be read to its end might have hidden BASEDIR: never guess.
  if (!text.read_failure.ok()) {
    return {ConfigurationRead::Outcome::kCannotRead, text.read_failure, {}};
  }
  db::CloseTextFile(text);
  return {};
}

void NormaliseDirectories(Configuration& configuration) {
  NormaliseDirectory(configuration.base_directory);
  NormaliseDirectory(configuration.extract_directory);
  NormaliseDirectory(configuration.import_directory);
}

}  // namespace

void ParseConfigurationFile(FileSystem& files, ui::Screen& screen, std::string_view file_name,
                            Configuration& configuration) {
  const std::string name(file_name);
  const ConfigurationRead read = ReadLines(files, name, configuration);
  switch (read.outcome) {
    case ConfigurationRead::Outcome::kRead:
      return;
    case ConfigurationRead::Outcome::kMissing:
      screen.WriteLine();
      screen.WriteLine("*** File " + name + " not found!");
      screen.WriteWideLine("It was looked for in " + CurrentDirectory(files) +
                           ": dorva-convert runs in the reader's directory, the one that holds "
                           "its " +
                           name + ".");
      StopRun(kExitStopped);
    case ConfigurationRead::Outcome::kCannotOpen:
      StopWith(screen, "*** Open error of \"" + name + "\"" + Reason(read.failure));
    case ConfigurationRead::Outcome::kCannotRead:
      StopWith(screen, "*** Read error of \"" + name + "\"" + Reason(read.failure));
  }
}

ConfigurationRead ReadConfiguration(FileSystem& files, std::string_view file_name) {
  ConfigurationRead read;
  ConfigurationRead lines = ReadLines(files, std::string(file_name), read.configuration);
  if (lines.outcome != ConfigurationRead::Outcome::kRead) return lines;
  NormaliseDirectories(read.configuration);
  return read;
}

Configuration LoadConfiguration(FileSystem& files, ui::Screen& screen, std::string_view file_name) {
  Configuration configuration;
  ParseConfigurationFile(files, screen, file_name, configuration);
  // Without it every table would be looked for, and made, at the root of the current drive.
  if (configuration.base_directory.empty()) {
    screen.WriteWideLine(std::string(file_name) + " (in " + CurrentDirectory(files) +
                         ") has no BASEDIR line; the reader's set-up writes it");
    StopRun(kExitStopped);
  }
  NormaliseDirectories(configuration);
  // The table engine's date settings are made by the run sequence right after this returns.
  return configuration;
}

}  // namespace dorva::config
