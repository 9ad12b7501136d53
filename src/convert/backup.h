// --backup DIR: the file sets a run is about to rebuild, copied into a directory of the
// user's choice before the first of them changes, so the untouched old set is kept.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva::convert {

struct BackupResult {
  int files = 0;        // files copied
  std::string failure;  // empty when every file was copied whole
};

// Copies the .dbf, .cdx and .fpt of each base name (DOS paths in `files`) into `directory`
// (a path of `target`), created when missing. Each copy is a fresh file, its bytes on
// stable storage and its size checked; a name already taken in the directory is a failure,
// so an earlier backup is never overwritten.
BackupResult BackUpFileSets(FileSystem& files, const std::string& base_directory,
                            const std::vector<std::string>& base_names, FileSystem& target,
                            const std::string& directory);

}  // namespace dorva::convert
