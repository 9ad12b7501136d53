// An installation as the archive reads it: READER.INI in its directory, read as the
// converter reads it, the areas table of its base directory and the message bases that
// table names, found as the converter finds them (DOS names matched in any letter case,
// drives at DORVA_DRIVE_X).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/base/status.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/file_system.h"
#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

// One record of the areas table, typed, with the base it names.
struct AreaRecord {
  std::uint32_t record_number = 0;
  std::vector<TypedValue> values;  // as TableRows gives them, _deleted first
  bool deleted = false;
  std::string base;  // the base name as the converter reads FILENAME (code page 866)
};

// A message base the areas table names, once however many records name it.
struct NamedBase {
  std::string name;     // as the first record naming it spells it (code page 866)
  std::string path;     // the native path of its table, when the name is plain
  bool exists = false;  // the table is there
  bool live = false;    // named by a record that is not deleted
  bool plain = false;   // a plain base name: no drive, no directory, none of the converter's own
};

class InstallationReader {
 public:
  // `directory`: the installation, a whole native path of `fs`, as the reader would be
  // started in it.
  InstallationReader(FileSystem& fs, const std::string& directory);

  const std::string& directory() const { return directory_; }
  // READER.INI in the installation; the failure, naming its path, when it cannot be had.
  Result<config::Configuration> ReadConfiguration();
  // The native path of READER.INI.
  std::string ConfigurationPath();
  // The native path of the table `base_name` in the base directory (its DOS path when it
  // lies on a drive that is not mapped), and whether it is there.
  struct Table {
    std::string path;
    bool exists = false;
    std::string hint;  // how to map the drive it lies on, when that is why it is not there
  };
  Table FindTable(const config::Configuration& configuration, std::string_view base_name);

 private:
  std::string directory_;
  DosFileSystem dos_;
};

// The records of an open areas table, each with the base it names.
std::vector<AreaRecord> ReadAreaRecords(TableRows& areas);

// The bases the records name (an empty name names none), in the order they are first named;
// only a plain name is looked for.
std::vector<NamedBase> NamedBases(InstallationReader& installation,
                                  const config::Configuration& configuration,
                                  const std::vector<AreaRecord>& areas);

}  // namespace dorva::tool
