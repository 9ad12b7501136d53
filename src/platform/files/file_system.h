// Files as the converter and the table engine see them. Paths are handed over as written
// (DOS names for the converter, native names for the companion tool); an implementation
// decides how they map onto the disk. Nothing above this interface calls the OS itself.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace dorva {

// One open file, read and written at byte offsets. A failure is an OS error status; the
// file does not know its name, so the status names no path.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Up to buffer.size() bytes from offset; fewer only at the end of the file. The count read.
  virtual Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  // All of data at offset, growing the file as needed.
  virtual Status Write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // The size in bytes.
  virtual Result<std::uint64_t> Size() = 0;
  virtual Status Truncate(std::uint64_t size) = 0;
  // Data and size on stable storage.
  virtual Status Sync() = 0;
  // Starts putting what was written so far on stable storage without waiting for it, so a
  // Sync later has less left to wait for; a hint that may do nothing.
  virtual void StartWriteBack() {}
};

enum class OpenMode {
  kReadOnly,
  // Read and written in place. A symbolic link at the name is refused with ELOOP, never
  // followed, so nothing is ever written through one.
  kReadWrite,
  // A file of the user's that is read, and later replaced, but never written: refused where
  // a write would be (EACCES for a read-only file). A symbolic link the operator placed at
  // the name is read through, its target opened for reading only.
  kReadReplaceable,
  // A file that is only added to, the way a log is kept: an existing file is opened through
  // the links its name is, as cp opens its target; a missing one is created, but only under
  // the name itself (EEXIST for a symbolic link that points nowhere). Every write lands at
  // the end of the file, whatever offset it names, so nothing another writer added is lost.
  kAppend,
};

using OpenedFile = Result<std::unique_ptr<RandomAccessFile>>;

// An exclusive lock this process holds on a file; no other process holds one on the same
// file at the same time, and the operating system drops it when the process dies. Dropping
// it removes the file while still locked, then the lock, so another process that opened the
// file just before finds it nameless and knows to start over.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The lock taken, or null when another process holds it.
using TakenLock = Result<std::unique_ptr<FileLock>>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when an entry of that name exists, file or directory, whatever its permissions.
  virtual bool Exists(std::string_view path) = 0;
  virtual bool IsDirectory(std::string_view path) = 0;
  // True for an existing file without write permission: DOS would refuse to delete it.
  virtual bool IsReadOnly(std::string_view path) = 0;
  // The calls below fail with an OS error status naming the path they were given.
  // Fails with EACCES for a file without write permission, which counts as read-only;
  // EISDIR for a directory; ENOENT when missing.
  virtual Status Delete(std::string_view path) = 0;
  // Never replaces: EEXIST when `to` exists, ENOENT when `from` is missing (the status names
  // `from`).
  virtual Status Rename(std::string_view from, std::string_view to) = 0;
  // Gives `from` the name `to` in one step, replacing the file `to` names (a link there is
  // replaced itself, never followed); the status names `from`.
  virtual Status Replace(std::string_view from, std::string_view /*to*/) {
    return Status::OsError(ENOTSUP, from);
  }
  // One directory level.
  virtual Status MakeDirectory(std::string_view path) = 0;
  virtual OpenedFile Open(std::string_view path, OpenMode mode) = 0;
  // A new empty file, read-write, created afresh: whatever has that name (a file, a link) is
  // removed first, so nothing is ever written through a link; EACCES for a read-only file,
  // EISDIR for a directory.
  virtual OpenedFile Create(std::string_view path) = 0;
  // A new empty file, read-write, that did not exist before: EEXIST when the name is taken.
  // A symbolic link at the name is removed first and never followed.
  virtual OpenedFile CreateFresh(std::string_view path) {
    return Status::OsError(ENOTSUP, path);
  }
  // The lock on the file at `path`, the file created when missing. A symbolic link at the
  // name is removed first and never followed; EISDIR for a directory, EINVAL for anything
  // else that is no plain file.
  virtual TakenLock Lock(std::string_view path) = 0;
  // Whether a lock is held on the file at `path`, found without creating or changing
  // anything; false when there is no such file.
  virtual bool LockedElsewhere(std::string_view path) = 0;
  // Makes the entries of the directory holding `path` durable (after creates and renames).
  virtual Status SyncDirectoryOf(std::string_view path) = 0;
  // The names in a directory, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(std::string_view path) = 0;
  // The full form of a relative path, as the file system resolves it.
  virtual std::string Expand(std::string_view path) = 0;
  // When `path` names nothing because it lies on a drive that is not there: one line that
  // tells the operator how to make the drive known. Empty otherwise.
  virtual std::string MissingDriveHint(std::string_view /*path*/) { return {}; }
  // The operating system's name for `path`; empty when the path names nothing that could
  // exist.
  virtual std::string NativePath(std::string_view path) { return std::string(path); }
  // The bytes an unprivileged writer may still use on the file system that holds `path`;
  // nullopt when that cannot be told.
  virtual std::optional<std::uint64_t> FreeBytes(std::string_view /*path*/) { return std::nullopt; }
};

}  // namespace dorva
