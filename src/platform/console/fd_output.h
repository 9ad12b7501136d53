// Output to a file descriptor, written in full past short writes and interrupted calls, so
// that a frame or a line never reaches the terminal half sent.
#pragma once

#include <functional>
#include <string_view>

namespace dorva::console {

using OutputSink = std::function<void(std::string_view)>;

// The error number of the write that failed, 0 when every byte went.
int WriteAll(int fd, std::string_view data);

// Output to a file descriptor that keeps the error of the first write that failed, for the
// program to tell of when it ends; what comes after a failure is not written.
class WatchedOutput {
 public:
  explicit WatchedOutput(int fd) : fd_(fd) {}
  // Writes to the descriptor; the sink must not outlive this object.
  OutputSink Sink() {
    return [this](std::string_view data) {
      if (error_ == 0) error_ = WriteAll(fd_, data);
    };
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace dorva::console
