// Output to a file descriptor, written in full past short writes and interrupted calls, so
// that a frame or a line never reaches the terminal half sent.
#pragma once

#include <functional>
#include <string_view>

namespace dorva::console {

using OutputSink = std::function<void(std::string_view)>;

void WriteAll(int fd, std::string_view data);

inline OutputSink FdOutput(int fd) {
  return [fd](std::string_view data) { WriteAll(fd, data); };
}

}  // namespace dorva::console
