// The file system of the machine, with paths taken as native Linux paths. The DOS name
// mapping of the converter sits on top of it; the companion tool uses it directly.
#pragma once

#include <string>

#include "platform/files/file_system.h"

namespace dorva {

class PosixFileSystem final : public FileSystem {
 public:
  bool Exists(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  Status Delete(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status MakeDirectory(std::string_view path) override;
  OpenedFile Open(std::string_view path, OpenMode mode) override;
  OpenedFile Create(std::string_view path) override;
  // flock(2); posix_file_lock.cpp.
  TakenLock Lock(std::string_view path) override;
  bool LockedElsewhere(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  std::vector<std::string> ListDirectory(std::string_view path) override;
  std::string Expand(std::string_view path) override;
  std::optional<std::uint64_t> FreeBytes(std::string_view path) override;
  OpenedFile CreateFresh(std::string_view path) override;
};

// Where an output the user named is written: through the links the name is, as cp writes.
std::string FollowLinks(const std::string& path);

}  // namespace dorva
