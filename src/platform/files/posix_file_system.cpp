#include "platform/files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace dorva {

namespace {

class PosixFile final : public RandomAccessFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::OsError(errno);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  Status Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::OsError(errno);
      done += static_cast<std::size_t>(n);
    }
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::OsError(errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  Status Truncate(std::uint64_t size) override {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? Status::Ok() : Status::OsError(errno);
  }

  Status Sync() override { return ::fsync(fd_) == 0 ? Status::Ok() : Status::OsError(errno); }
  void StartWriteBack() override { (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

 private:
  int fd_;
};

std::string Native(std::string_view path) { return std::string(path); }

// Success, or the OS error of the call just made, on `path`.
Status Checked(bool succeeded, std::string_view path) {
  return succeeded ? Status::Ok() : Status::OsError(errno, path);
}

OpenedFile OpenWith(std::string_view path, int flags) {
  const int fd = ::open(Native(path).c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return Status::OsError(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status::OsError(EISDIR, path);
  }
  return std::unique_ptr<RandomAccessFile>(std::make_unique<PosixFile>(fd));
}

// Clears the way for a new file: what has the name goes, and only the name, so a link
// planted there, symbolic or hard, leaves its target as it was. 0, or the error number
// (EISDIR for a directory, EACCES for a read-only file).
int RemoveForCreate(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

// O_APPEND puts every write at the end; O_EXCL makes the creation fail on any link, even
// one that points nowhere.
OpenedFile OpenForAppend(std::string_view path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY;
  OpenedFile opened = OpenWith(path, kFlags);
  if (opened.ok() || opened.status().os_error() != ENOENT) return opened;
  return OpenWith(path, kFlags | O_CREAT | O_EXCL);
}

}  // namespace

bool PosixFileSystem::Exists(std::string_view path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0;
}

bool PosixFileSystem::IsDirectory(std::string_view path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::IsReadOnly(std::string_view path) {
  struct stat st {};
  // Judged by the permission bits, as DOS would see the file, even for root.
  return ::stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

Status PosixFileSystem::Delete(std::string_view path) {
  const std::string name = Native(path);
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return Status::OsError(errno, path);
  if (S_ISDIR(st.st_mode)) return Status::OsError(EISDIR, path);
  // Judged by the name's own entry: deleting a link never touches its target.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Status::OsError(EACCES, path);
  }
  return Checked(::unlink(name.c_str()) == 0, path);
}

Status PosixFileSystem::Rename(std::string_view from, std::string_view to) {
  const long r = ::syscall(SYS_renameat2, AT_FDCWD, Native(from).c_str(), AT_FDCWD,
                           Native(to).c_str(), RENAME_NOREPLACE);
  return Checked(r == 0, from);
}

Status PosixFileSystem::Replace(std::string_view from, std::string_view to) {
  return Checked(::rename(Native(from).c_str(), Native(to).c_str()) == 0, from);
}

Status PosixFileSystem::MakeDirectory(std::string_view path) {
  return Checked(::mkdir(Native(path).c_str(), 0755) == 0, path);
}

OpenedFile PosixFileSystem::Open(std::string_view path, OpenMode mode) {
  if (mode == OpenMode::kReadOnly) return OpenWith(path, O_RDONLY);
  if (mode == OpenMode::kAppend) return OpenForAppend(path);
  OpenedFile opened = OpenWith(path, O_RDWR | O_NOFOLLOW);
  if (mode == OpenMode::kReadWrite || opened.ok() || opened.status().os_error() != ELOOP) {
    return opened;
  }
  // Refused for being a link: the user's link is read through, for reading only.
  struct stat st {};
  if (::lstat(Native(path).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return opened;
  return OpenWith(path, O_RDONLY);
}

OpenedFile PosixFileSystem::Create(std::string_view path) {
  const std::string name = Native(path);
  if (const int error = RemoveForCreate(name)) return Status::OsError(error, path);
  // A name that reappeared in between is refused rather than written through.
  return OpenWith(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

std::string FollowLinks(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  return error ? path : target.string();
}

Status PosixFileSystem::SyncDirectoryOf(std::string_view path) {
  std::string dir = Native(path);
  const auto slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::OsError(errno, dir);
  Status synced = Checked(::fsync(fd) == 0, dir);
  ::close(fd);
  return synced;
}

std::vector<std::string> PosixFileSystem::ListDirectory(std::string_view path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(Native(path).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string PosixFileSystem::Expand(std::string_view path) {
  std::string name = Native(path);
  if (!name.empty() && name[0] == '/') return name;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return name;
  return name.empty() ? std::string(cwd) : std::string(cwd) + "/" + name;
}

OpenedFile PosixFileSystem::CreateFresh(std::string_view path) {
  const std::string name = Native(path);
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(name.c_str()) != 0) {
    return Status::OsError(errno, path);
  }
  return OpenWith(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

std::optional<std::uint64_t> PosixFileSystem::FreeBytes(std::string_view path) {
  struct statvfs info {};
  if (statvfs(std::string(path).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace dorva
