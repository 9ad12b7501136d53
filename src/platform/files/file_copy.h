// One file copied whole into a new file that never replaces another: read in chunks, written,
// synced, and its size checked against the original's.
#pragma once

#include <string>

#include "platform/files/file_system.h"

namespace dorva {

// An empty string, or what went wrong, naming the file it went wrong with.
std::string CopyToFreshFile(FileSystem& files, const std::string& source, FileSystem& target,
                            const std::string& copy);

}  // namespace dorva
