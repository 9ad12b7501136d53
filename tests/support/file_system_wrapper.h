// A FileSystem that hands every call to another one. A test double derives from it and
// overrides only the calls it changes (counting, failing, recording); the rest reach the
// wrapped file system untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& base) : base_(base) {}

  bool Exists(std::string_view path) override { return base_.Exists(path); }
  bool IsDirectory(std::string_view path) override { return base_.IsDirectory(path); }
  bool IsReadOnly(std::string_view path) override { return base_.IsReadOnly(path); }
  Status Delete(std::string_view path) override { return base_.Delete(path); }
  Status Rename(std::string_view from, std::string_view to) override { return base_.Rename(from, to); }
  Status Replace(std::string_view from, std::string_view to) override {
    return base_.Replace(from, to);
  }
  Status MakeDirectory(std::string_view path) override { return base_.MakeDirectory(path); }
  OpenedFile Open(std::string_view path, OpenMode mode) override { return base_.Open(path, mode); }
  OpenedFile Create(std::string_view path) override { return base_.Create(path); }
  OpenedFile CreateFresh(std::string_view path) override { return base_.CreateFresh(path); }
  TakenLock Lock(std::string_view path) override { return base_.Lock(path); }
  bool LockedElsewhere(std::string_view path) override { return base_.LockedElsewhere(path); }
  Status SyncDirectoryOf(std::string_view path) override { return base_.SyncDirectoryOf(path); }
  std::vector<std::string> ListDirectory(std::string_view path) override {
    return base_.ListDirectory(path);
  }
  std::string Expand(std::string_view path) override { return base_.Expand(path); }
  std::string MissingDriveHint(std::string_view path) override {
    return base_.MissingDriveHint(path);
  }
  std::string NativePath(std::string_view path) override { return base_.NativePath(path); }
  std::optional<std::uint64_t> FreeBytes(std::string_view path) override {
    return base_.FreeBytes(path);
  }

 protected:
  FileSystem& base() { return base_; }

 private:
  FileSystem& base_;
};

}  // namespace dorva
