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

namespace dorva {

// One open file, read and written at byte offsets.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Up to buffer.size() bytes from offset; fewer only at the end of the file. The count read,
  // or minus the OS error number.
  virtual std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  // All of data at offset, growing the file as needed: 0, or the OS error number.
  virtual int Write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // The size in bytes, or minus the OS error number.
  virtual std::int64_t Size() = 0;
  virtual int Truncate(std::uint64_t size) = 0;
  // Data and size on stable storage: 0, or the OS error number.
  virtual int Sync() = 0;
};

enum class OpenMode { kReadOnly, kReadWrite };

struct OpenedFile {
  std::unique_ptr<RandomAccessFile> file;  // null when the open failed
  int error = 0;                           // the OS error number then
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when an entry of that name exists, file or directory, whatever its permissions.
  virtual bool Exists(std::string_view path) = 0;
  virtual bool IsDirectory(std::string_view path) = 0;
  // True for an existing file without write permission: DOS would refuse to delete it.
  virtual bool IsReadOnly(std::string_view path) = 0;
  // 0 when the file was removed, else the OS error number (EACCES for a file without write
  // permission, which counts as read-only; EISDIR for a directory; ENOENT when missing).
  virtual int Delete(std::string_view path) = 0;
  // Never replaces: EEXIST when `to` exists, ENOENT when `from` is missing; 0 on success.
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // One directory level: 0, or the OS error number.
  virtual int MakeDirectory(std::string_view path) = 0;
  virtual OpenedFile Open(std::string_view path, OpenMode mode) = 0;
  // A new empty file, read-write; an existing file of that name is emptied.
  virtual OpenedFile Create(std::string_view path) = 0;
  // A new empty file, read-write, that did not exist before: EEXIST when the name is taken.
  // A symbolic link at the name is removed first and never followed.
  virtual OpenedFile CreateFresh(std::string_view /*path*/) { return {nullptr, ENOTSUP}; }
  // Makes the entries of the directory holding `path` durable (after creates and renames).
  virtual int SyncDirectoryOf(std::string_view path) = 0;
  // The names in a directory, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(std::string_view path) = 0;
  // The full form of a relative path, as the file system resolves it.
  virtual std::string Expand(std::string_view path) = 0;
  // When `path` names nothing because it lies on a drive that is not there: one line that
  // tells the operator how to make the drive known. Empty otherwise.
  virtual std::string MissingDriveHint(std::string_view /*path*/) { return {}; }
  // The operating system's name for `path`, for services outside this interface (a lock);
  // empty when the path names nothing that could exist.
  virtual std::string NativePath(std::string_view path) { return std::string(path); }
  // The bytes an unprivileged writer may still use on the file system that holds `path`;
  // nullopt when that cannot be told.
  virtual std::optional<std::uint64_t> FreeBytes(std::string_view /*path*/) { return std::nullopt; }
};

}  // namespace dorva
