// The converter's configuration, read once at start from the companion reader's READER.INI
// and read-only afterwards: the three work directories, the two table orders and the version
// marker. A missing or unopenable file ends the run after saying so on the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "ui/screen.h"

namespace dorva::config {

struct Configuration {
  std::string base_directory{};
  std::string import_directory{};
  std::string extract_directory{};
  std::int16_t area_order = 0;
  std::int16_t message_order = 0;
  std::string version_marker{};  // at most 12 characters, letter case as written

  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// How a reading of the file ended, for a caller that reports it in its own way.
struct ConfigurationRead {
  enum class Outcome { kRead, kMissing, kCannotOpen, kCannotRead };
  Outcome outcome = Outcome::kRead;
  Status failure;               // kCannotOpen, kCannotRead: what the file system said
  Configuration configuration;  // kRead: as LoadConfiguration leaves it
};

// The file read as LoadConfiguration reads it, without a word on any console and without
// ending anything.
ConfigurationRead ReadConfiguration(FileSystem& files, std::string_view file_name);

// Start values, then the file read and the three directories trimmed, each without one
// trailing backslash. Returns only with a complete configuration, which has a BASEDIR line;
// otherwise the run ends with a message on the console that names the directory looked in.
Configuration LoadConfiguration(FileSystem& files, ui::Screen& screen, std::string_view file_name);

// Reads the key=value lines of the file into `configuration`. Keys it does not know, lines
// without "=" and empty values change nothing.
void ParseConfigurationFile(FileSystem& files, ui::Screen& screen, std::string_view file_name,
                            Configuration& configuration);

}  // namespace dorva::config
