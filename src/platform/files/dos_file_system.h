// DOS names on the Linux file system: '\' or '/' between levels, drive X: at $DORVA_DRIVE_X,
// names matched without regard to the case of ASCII and code page 866 letters, new names
// stored upper-case in UTF-8. docs/dos-names.md tells the whole mapping.
#pragma once

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva {

class DosFileSystem final : public FileSystem {
 public:
  // `environment` is read once, here: entries "NAME=value" as in `environ`, ending in null.
  // The directory the program is taken to start in (`started_in`, a native path, or else the
  // current directory of `native`) decides the current drive: the mapped drive whose root
  // holds it, else the Linux root (a drive without a letter).
  DosFileSystem(FileSystem& native, const char* const* environment,
                std::string_view started_in = {});

  bool Exists(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  Status Delete(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status MakeDirectory(std::string_view path) override;
  OpenedFile Open(std::string_view path, OpenMode mode) override;
  OpenedFile Create(std::string_view path) override;
  TakenLock Lock(std::string_view path) override;
  bool LockedElsewhere(std::string_view path) override;
  OpenedFile CreateFresh(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  std::vector<std::string> ListDirectory(std::string_view path) override;
  // The full DOS form: drive, root, the current directory for a relative path, "." and ".."
  // resolved, letters upper-cased, '\' between levels. Outside every mapped drive there is
  // no root to start from, so the form is relative to the current directory instead: "." or
  // a ".." for each level above it, then the levels below.
  std::string Expand(std::string_view path) override;
  std::string MissingDriveHint(std::string_view path) override;
  std::string NativePath(std::string_view path) override { return Native(path).value_or(""); }
  std::optional<std::uint64_t> FreeBytes(std::string_view path) override {
    const auto native = Native(path);
    return native ? native_.FreeBytes(*native) : std::nullopt;
  }

 private:
  static constexpr int kLinuxRoot = -1;
  // One level of a path: a native name (from the current directory) or a DOS name.
  struct Level {
    std::string name;
    bool native = false;
  };
  struct Levels {
    int drive = kLinuxRoot;
    std::vector<Level> levels;
  };

  // A failure of the native file system, naming the DOS path the caller gave.
  static Status AsDos(const Status& native, std::string_view path) {
    return native.ok() ? native : Status::OsError(native.os_error(), path, native.message());
  }
  // Nullopt for a drive letter that is no letter, and for a path from the root of the
  // current drive when that drive is not mapped: the Linux root is never a DOS root.
  std::optional<Levels> Split(std::string_view path) const;
  std::string RelativeForm(const Levels& split) const;
  // The native path of a DOS path; nullopt for an empty path, an unmapped drive or a control
  // byte in a name.
  std::optional<std::string> Native(std::string_view path);
  // `open` called with the native path of `path`, its failure naming the DOS path.
  template <typename Opened, typename Open>
  Opened OpenNatively(std::string_view path, Open open) {
    const auto native = Native(path);
    if (!native) return Status::OsError(ENOENT, path);
    Opened opened = open(*native);
    if (!opened.ok()) return AsDos(opened.status(), path);
    return opened;
  }
  std::string MatchLevel(const std::string& directory, const std::string& dos_name);

  FileSystem& native_;
  std::array<std::string, 26> drive_roots_;  // native roots; empty when unmapped
  int current_drive_ = kLinuxRoot;
  std::vector<std::string> current_directory_;  // native names below the current root
};

}  // namespace dorva
