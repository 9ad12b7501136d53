// A text file that lines are appended to, the way a log is kept: the file a user names is
// opened as cp opens its target, following a symbolic link to an existing file, but a new
// file is only ever created under the name itself, never through a link that points nowhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace dorva {

class AppendFile {
 public:
  // The file, or the system's error number in `error`; `dangling_link` when the name is a
  // symbolic link to a file that does not exist.
  struct Opened;
  static Opened Open(std::string_view path);

  explicit AppendFile(int fd) : fd_(fd) {}
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Writes the text at the end of the file; 0, or the system's error number.
  int Append(std::string_view text);

 private:
  int fd_;
};

struct AppendFile::Opened {
  std::unique_ptr<AppendFile> file;
  int error = 0;
  bool dangling_link = false;
};

}  // namespace dorva
