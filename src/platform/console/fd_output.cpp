#include "platform/console/fd_output.h"

#include <unistd.h>

#include <cerrno>

namespace dorva::console {

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed or broken output has no one left to read it
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace dorva::console
