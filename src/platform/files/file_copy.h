// One file copied whole into a new file that never replaces another: read in chunks, written,
// synced, and its size checked against the original's.
#pragma once

#include <string>

#include "platform/files/file_system.h"

namespace dorva {

// Success, or the OS error status of what went wrong, naming the file it went wrong with. A
// copy whose size differs from the original's fails with EIO and says so in its message.
Status CopyToFreshFile(FileSystem& files, const std::string& source, FileSystem& target,
                       const std::string& copy);

}  // namespace dorva
