// The locks of PosixFileSystem: flock(2) on the file, which is never reached through a
// symbolic link: a link at its name is removed first, and the file is opened with O_NOFOLLOW.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/posix_file_system.h"

namespace dorva {

namespace {

// A holder that drops its lock removes the file; one that opened the file just before may
// then hold a lock on a file without a name, so each take checks the name still leads to
// the file it locked, and starts over if not.
constexpr int kAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;
  ~PosixFileLock() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

TakenLock PosixFileSystem::Lock(std::string_view path) {
  const std::string name(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat named {};
    if (::lstat(name.c_str(), &named) == 0 && S_ISLNK(named.st_mode) &&
        ::unlink(name.c_str()) != 0) {
      return Status::OsError(errno, path);
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == ELOOP) continue;  // a link planted between the check and the open
      return Status::OsError(errno, path);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      const int error = S_ISREG(opened.st_mode) ? errno : EINVAL;  // a device or a pipe
      ::close(fd);
      return Status::OsError(error, path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return std::unique_ptr<FileLock>();
      return Status::OsError(error, path);
    }
    if (::lstat(name.c_str(), &named) == 0 && SameFile(named, opened)) {
      return std::unique_ptr<FileLock>(std::make_unique<PosixFileLock>(fd, name));
    }
    ::close(fd);
  }
  return Status::OsError(EAGAIN, path);
}

// A shared lock is had for a moment when nobody holds the exclusive one. A holder that tries
// to take its lock in that moment finds it held and stops, changing nothing.
bool PosixFileSystem::LockedElsewhere(std::string_view path) {
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  bool held = false;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
    held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  }
  ::close(fd);  // drops the shared lock, if it was had
  return held;
}

}  // namespace dorva
