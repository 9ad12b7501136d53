#include "platform/files/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dorva {

namespace {

// A run that releases its lock removes the file; one that opened the file just before may
// then hold a lock on a file without a name, so each take checks the name still leads to
// the file it locked, and starts over if not.
constexpr int kAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

RunLock::Result FlockRunLock::Take(const std::string& native_path) {
  Release();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat named {};
    if (lstat(native_path.c_str(), &named) == 0 && S_ISLNK(named.st_mode) &&
        unlink(native_path.c_str()) != 0) {
      return {Outcome::kFailed, errno};
    }
    const int fd = open(native_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == ELOOP) continue;  // a link planted between the check and the open
      return {Outcome::kFailed, errno};
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      const int error = S_ISREG(opened.st_mode) ? errno : EINVAL;  // a device or a pipe
      close(fd);
      return {Outcome::kFailed, error};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) return {Outcome::kBusy, 0};
      return {Outcome::kFailed, error};
    }
    if (lstat(native_path.c_str(), &named) == 0 && SameFile(named, opened)) {
      fd_ = fd;
      path_ = native_path;
      return {Outcome::kTaken, 0};
    }
    close(fd);
  }
  return {Outcome::kFailed, EAGAIN};
}

// A shared lock is had for a moment when nobody holds the exclusive one. A run that tries to
// take its lock in that moment finds it busy and stops, changing nothing.
bool FlockRunLock::HeldElsewhere(const std::string& native_path) {
  const int fd = open(native_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  bool held = false;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
    held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  }
  close(fd);  // drops the shared lock, if it was had
  return held;
}

void FlockRunLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other run can lock this file and find it nameless
  // without noticing.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace dorva
