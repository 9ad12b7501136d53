// --backup DIR: the file sets a run is about to rebuild, copied into a directory of the
// user's choice before the first of them changes, so the untouched old set is kept.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva::convert {

// Copies the .dbf, .cdx and .fpt of each base name (DOS paths in `files`) into `directory`
// (a path of `target`), created when missing. Each copy is a fresh file, its bytes on
// stable storage and its size checked; a name already taken in the directory is a failure,
// so an earlier backup is never overwritten. The number of files copied, or an OS error
// status naming the file or directory that failed.
Result<int> BackUpFileSets(FileSystem& files, const std::string& base_directory,
                           const std::vector<std::string>& base_names, FileSystem& target,
                           const std::string& directory);

// A failed backup in words: "FILE: reason", the reason being the copy's own words when it
// found the copy wrong, else the system's.
std::string BackupFailureText(const Status& failure);

}  // namespace dorva::convert
