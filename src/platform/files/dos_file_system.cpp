#include "platform/files/dos_file_system.h"

#include <algorithm>
#include <cerrno>

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"

namespace dorva {

namespace {

constexpr std::string_view kDrivePrefix = "DORVA_DRIVE_";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

std::vector<std::string> NativeLevels(std::string_view path) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) levels.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

// The name a new entry gets on disk: upper-cased, then UTF-8.
std::string NewName(std::string_view dos_name) { return Cp866ToUtf8(EngineUpperCase(dos_name)); }

// A native name as DOS shows it. A name code page 866 cannot spell keeps its bytes.
std::string DosName(const std::string& native_name) {
  std::string dos;
  return Utf8ToCp866(native_name, dos) ? EngineUpperCase(dos) : native_name;
}

}  // namespace

DosFileSystem::DosFileSystem(FileSystem& native, const char* const* environment,
                             std::string_view started_in)
    : native_(native) {
  for (auto entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with(kDrivePrefix) || text.size() < kDrivePrefix.size() + 2) continue;
    const int drive = DriveIndex(text[kDrivePrefix.size()]);
    if (drive < 0 || text[kDrivePrefix.size() + 1] != '=') continue;
    const std::string_view value = text.substr(kDrivePrefix.size() + 2);
    if (value.empty()) continue;
    std::string root = native_.Expand(value);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    drive_roots_[static_cast<std::size_t>(drive)] = root;
  }

  const std::string cwd = native_.Expand(started_in);
  std::size_t longest = 0;
  for (int drive = 0; drive < 26; ++drive) {
    const std::string& root = drive_roots_[static_cast<std::size_t>(drive)];
    const bool holds = !root.empty() && cwd.starts_with(root) &&
                       (root == "/" || cwd.size() == root.size() || cwd[root.size()] == '/');
    if (holds && (current_drive_ == kLinuxRoot || root.size() > longest)) {
      current_drive_ = drive;
      longest = root.size();
    }
  }
  current_directory_ = NativeLevels(
      current_drive_ == kLinuxRoot ? std::string_view(cwd) : std::string_view(cwd).substr(longest));
}

std::optional<DosFileSystem::Levels> DosFileSystem::Split(std::string_view path) const {
  Levels result;
  result.drive = current_drive_;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    result.drive = DriveIndex(path[0]);
    if (result.drive < 0) return std::nullopt;
    rest = path.substr(2);
  }
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);
  if (rooted && result.drive == kLinuxRoot) return std::nullopt;
  if (!rooted && result.drive == current_drive_) {
    for (const auto& name : current_directory_) result.levels.push_back({name, true});
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(start, end - start);
    if (name == "..") {
      if (!result.levels.empty()) result.levels.pop_back();
    } else if (!name.empty() && name != ".") {
      result.levels.push_back({std::string(name), false});
    }
    start = end + 1;
  }
  return result;
}

std::string DosFileSystem::MatchLevel(const std::string& directory, const std::string& dos_name) {
  const std::string exact = Cp866ToUtf8(dos_name);
  if (native_.Exists(Join(directory, exact))) return exact;
  const std::string wanted = EngineUpperCase(dos_name);
  std::string match;
  for (const auto& entry : native_.ListDirectory(directory)) {
    std::string spelled;
    if (!Utf8ToCp866(entry, spelled) || EngineUpperCase(spelled) != wanted) continue;
    // Two entries may differ only in case on Linux; the same one is taken every time.
    if (match.empty() || entry < match) match = entry;
  }
  return match;
}

std::optional<std::string> DosFileSystem::Native(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // No DOS name holds a control byte; a NUL would even cut the name short at the system
  // call and name another file.
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return std::nullopt;
  }
  const auto split = Split(path);
  if (!split) return std::nullopt;
  std::string directory = "/";
  if (split->drive != kLinuxRoot) {
    directory = drive_roots_[static_cast<std::size_t>(split->drive)];
    if (directory.empty()) return std::nullopt;
  }
  bool present = true;  // every level so far names an existing entry
  for (const auto& level : split->levels) {
    std::string name = level.name;
    if (!level.native) {
      name = present ? MatchLevel(directory, level.name) : std::string();
      if (name.empty()) {
        present = false;
        name = NewName(level.name);
      }
    }
    directory = Join(directory, name);
  }
  return directory;
}

std::string DosFileSystem::Expand(std::string_view path) {
  const auto split = Split(path);
  if (!split) return std::string(path);
  if (split->drive == kLinuxRoot) return RelativeForm(*split);
  std::string full;
  if (split->drive != kLinuxRoot) {
    full += static_cast<char>('A' + split->drive);
    full += ':';
  }
  for (const auto& level : split->levels) {
    full += '\\';
    full += level.native ? DosName(level.name) : EngineUpperCase(level.name);
  }
  if (split->levels.empty()) full += '\\';
  return full;
}

// Split keeps the current directory's levels first and lets ".." drop them from the end, so
// the levels it kept are exactly the leading native ones.
std::string DosFileSystem::RelativeForm(const Levels& split) const {
  std::size_t kept = 0;
  while (kept < split.levels.size() && split.levels[kept].native) ++kept;
  // It starts with "." or "..", so that its first level, like a drive, is never made.
  std::string relative = kept < current_directory_.size() ? ".." : ".";
  for (std::size_t up = kept + 1; up < current_directory_.size(); ++up) relative += "\\..";
  for (std::size_t i = kept; i < split.levels.size(); ++i) {
    relative += '\\' + EngineUpperCase(split.levels[i].name);
  }
  return relative;
}

std::string DosFileSystem::MissingDriveHint(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    const int drive = DriveIndex(path[0]);
    if (drive < 0 || !drive_roots_[static_cast<std::size_t>(drive)].empty()) return {};
    const char letter = static_cast<char>('A' + drive);
    return std::string("Hint: drive ") + letter + ": is not mapped; set DORVA_DRIVE_" + letter +
           " to the Linux directory that stands for it.";
  }
  if (current_drive_ != kLinuxRoot || path.empty() || !IsSeparator(path[0])) return {};
  return "Hint: \"" + std::string(path) +
         "\" starts at the root of a DOS drive, and no drive is mapped here; set DORVA_DRIVE_C "
         "(or the reader's drive letter) to the drive's Linux directory and start inside it.";
}

bool DosFileSystem::Exists(std::string_view path) {
  const auto native = Native(path);
  return native && native_.Exists(*native);
}

bool DosFileSystem::IsDirectory(std::string_view path) {
  const auto native = Native(path);
  return native && native_.IsDirectory(*native);
}

bool DosFileSystem::IsReadOnly(std::string_view path) {
  const auto native = Native(path);
  return native && native_.IsReadOnly(*native);
}

Status DosFileSystem::Delete(std::string_view path) {
  const auto native = Native(path);
  return AsDos(native ? native_.Delete(*native) : Status::OsError(ENOENT), path);
}

Status DosFileSystem::Rename(std::string_view from, std::string_view to) {
  const auto source = Native(from);
  const auto target = Native(to);
  if (!source || !target) return Status::OsError(ENOENT, from);
  return AsDos(native_.Rename(*source, *target), from);
}

Status DosFileSystem::MakeDirectory(std::string_view path) {
  const auto native = Native(path);
  return AsDos(native ? native_.MakeDirectory(*native) : Status::OsError(ENOENT), path);
}

OpenedFile DosFileSystem::Open(std::string_view path, OpenMode mode) {
  return OpenNatively<OpenedFile>(
      path, [&](const std::string& native) { return native_.Open(native, mode); });
}

OpenedFile DosFileSystem::Create(std::string_view path) {
  return OpenNatively<OpenedFile>(
      path, [&](const std::string& native) { return native_.Create(native); });
}

TakenLock DosFileSystem::Lock(std::string_view path) {
  return OpenNatively<TakenLock>(path,
                                 [&](const std::string& native) { return native_.Lock(native); });
}

bool DosFileSystem::LockedElsewhere(std::string_view path) {
  const auto native = Native(path);
  return native && native_.LockedElsewhere(*native);
}

OpenedFile DosFileSystem::CreateFresh(std::string_view path) {
  return OpenNatively<OpenedFile>(
      path, [&](const std::string& native) { return native_.CreateFresh(native); });
}

Status DosFileSystem::SyncDirectoryOf(std::string_view path) {
  const auto native = Native(path);
  return AsDos(native ? native_.SyncDirectoryOf(*native) : Status::OsError(ENOENT), path);
}

std::vector<std::string> DosFileSystem::ListDirectory(std::string_view path) {
  std::vector<std::string> names;
  const auto native = Native(path);
  if (!native) return names;
  for (const auto& entry : native_.ListDirectory(*native)) {
    std::string spelled;
    if (Utf8ToCp866(entry, spelled)) names.push_back(spelled);
  }
  return names;
}

}  // namespace dorva
