#include "platform/files/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace dorva {

AppendFile::Opened AppendFile::Open(std::string_view path) {
  const std::string name(path);
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
  const int fd = ::open(name.c_str(), kFlags);
  if (fd >= 0) return {std::make_unique<AppendFile>(fd), 0, false};
  if (errno != ENOENT) return {nullptr, errno, false};
  // O_EXCL makes the creation fail on any link, even one that points nowhere.
  const int created = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
  if (created >= 0) return {std::make_unique<AppendFile>(created), 0, false};
  return {nullptr, errno, errno == EEXIST};
}

AppendFile::~AppendFile() { ::close(fd_); }

int AppendFile::Append(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace dorva
