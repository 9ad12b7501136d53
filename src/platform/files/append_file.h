// A text file that lines are appended to, the way a log is kept, through the file system:
// the file a user names is opened as cp opens its target, following a symbolic link to an
// existing file, but a new file is only ever created under the name itself, never through a
// link that points nowhere (OpenMode::kAppend).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files/file_system.h"

namespace dorva {

class AppendFile {
 public:
  // The file, or an OS error status naming it: EEXIST when the name is a symbolic link to a
  // file that does not exist.
  static Result<AppendFile> Open(FileSystem& files, std::string_view path);

  // Writes the text at the end of the file.
  Status Append(std::string_view text);

 private:
  AppendFile(std::unique_ptr<RandomAccessFile> file, std::uint64_t end)
      : file_(std::move(file)), end_(end) {}

  std::unique_ptr<RandomAccessFile> file_;
  std::uint64_t end_;  // where this file's next write goes, when no one else writes to it
};

}  // namespace dorva
