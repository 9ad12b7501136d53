// A file system held in memory for tests: exact names, '/' between levels, directories, a
// read-only flag, symbolic links, locks, and open files that share the bytes of their entry.
// No case folding, no drives; the root "/" always exists and is the current directory, so
// "A" is "/A". A link is treated as on disk: read through, never written through (an open
// for writing is refused with ELOOP; one for appending follows a link to a file), and
// deleted, renamed or replaced by a create or a lock as itself.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva {

class MemoryFileSystem final : public FileSystem {
 public:
  bool Exists(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  Status Delete(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status MakeDirectory(std::string_view path) override;
  OpenedFile Open(std::string_view path, OpenMode mode) override;
  OpenedFile Create(std::string_view path) override;
  OpenedFile CreateFresh(std::string_view path) override;
  TakenLock Lock(std::string_view path) override;
  bool LockedElsewhere(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  std::vector<std::string> ListDirectory(std::string_view path) override;
  std::string Expand(std::string_view path) override;
  std::optional<std::uint64_t> FreeBytes(std::string_view) override { return free_bytes_; }

  // Test set-up and inspection.
  void AddFile(std::string_view path, std::string_view contents);
  // A symbolic link at `path` to `target` (which need not exist), in place of whatever had
  // the name.
  void AddLink(std::string_view path, std::string_view target);
  bool IsLink(std::string_view path);
  void SetReadOnly(std::string_view path, bool read_only);
  // The bytes of a file; empty when there is none.
  std::string Contents(std::string_view path) const;
  // What FreeBytes answers; unknown until set.
  void SetFreeBytes(std::optional<std::uint64_t> bytes) { free_bytes_ = bytes; }
  // Whether another process holds the lock on `path`, as Lock and LockedElsewhere see it;
  // no file is made for it.
  void SetLockedElsewhere(std::string_view path, bool held);
  // Whether a lock taken here is held on `path`.
  bool IsLocked(std::string_view path) const;

 private:
  using Bytes = std::vector<std::uint8_t>;
  struct Entry {
    bool directory = false;
    bool read_only = false;
    std::shared_ptr<Bytes> data;  // files only
    std::string link;             // the target of a symbolic link; empty for anything else
  };

  // The entry of that name itself, a link as a link.
  Entry* Find(std::string_view path);
  // The entry a name leads to, through links; null for a name or link that leads nowhere.
  const Entry* Resolve(std::string_view path) const;
  int CheckParent(std::string_view path);
  OpenedFile OpenForAppend(std::string_view path);
  class HeldLock;

  std::map<std::string, Entry, std::less<>> entries_;
  std::optional<std::uint64_t> free_bytes_;
  std::set<std::string, std::less<>> locked_;            // by a lock taken here
  std::set<std::string, std::less<>> locked_elsewhere_;  // by another process
};

}  // namespace dorva
