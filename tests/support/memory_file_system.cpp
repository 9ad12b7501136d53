#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace dorva {

namespace {

using Bytes = std::vector<std::uint8_t>;

class MemoryFile final : public RandomAccessFile {
 public:
  // An appending file writes at the end whatever the offset, as O_APPEND does.
  MemoryFile(std::shared_ptr<Bytes> data, bool writable, bool appending = false)
      : data_(std::move(data)), writable_(writable), appending_(appending) {}

  Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= data_->size()) return std::size_t{0};
    const auto count = std::min<std::uint64_t>(buffer.size(), data_->size() - offset);
    std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
    return static_cast<std::size_t>(count);
  }

  Status Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!writable_) return Status::OsError(EBADF);
    if (appending_) offset = data_->size();
    if (offset + data.size() > data_->size()) data_->resize(offset + data.size());
    std::copy(data.begin(), data.end(), data_->begin() + static_cast<std::ptrdiff_t>(offset));
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override { return std::uint64_t{data_->size()}; }

  Status Truncate(std::uint64_t size) override {
    if (!writable_) return Status::OsError(EBADF);
    data_->resize(size);
    return Status::Ok();
  }

  Status Sync() override { return Status::Ok(); }

 private:
  std::shared_ptr<Bytes> data_;
  bool writable_;
  bool appending_;
};

std::string_view ParentOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

bool IsUnder(std::string_view name, std::string_view directory) {
  return name.size() > directory.size() && name.starts_with(directory) &&
         (directory == "/" || name[directory.size()] == '/');
}

// Success for error number 0, else that OS error on `path`.
Status Failure(int error, std::string_view path) {
  return error == 0 ? Status::Ok() : Status::OsError(error, path);
}

// Relative names sit in the root; a trailing '/' names the same entry.
std::string Normalised(std::string_view path) {
  std::string full = path.starts_with('/') ? "" : "/";
  full += path;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

}  // namespace

std::string MemoryFileSystem::Expand(std::string_view path) { return Normalised(path); }

MemoryFileSystem::Entry* MemoryFileSystem::Find(std::string_view path) {
  const auto it = entries_.find(Normalised(path));
  return it == entries_.end() ? nullptr : &it->second;
}

const MemoryFileSystem::Entry* MemoryFileSystem::Resolve(std::string_view path) const {
  std::string name = Normalised(path);
  for (int hops = 0; hops < 8; ++hops) {  // a loop of links leads nowhere
    const auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    if (it->second.link.empty()) return &it->second;
    name = it->second.link;
  }
  return nullptr;
}

int MemoryFileSystem::CheckParent(std::string_view path) {
  const std::string full = Normalised(path);
  if (full == "/") return EEXIST;
  const std::string_view parent = ParentOf(full);
  if (parent == "/") return 0;
  const Entry* entry = Find(parent);
  if (entry == nullptr) return ENOENT;
  return entry->directory ? 0 : ENOTDIR;
}

bool MemoryFileSystem::Exists(std::string_view path) {
  return Normalised(path) == "/" || Resolve(path) != nullptr;
}

bool MemoryFileSystem::IsDirectory(std::string_view path) {
  const Entry* entry = Resolve(path);
  return Normalised(path) == "/" || (entry != nullptr && entry->directory);
}

bool MemoryFileSystem::IsReadOnly(std::string_view path) {
  const Entry* entry = Resolve(path);
  return entry != nullptr && !entry->directory && entry->read_only;
}

bool MemoryFileSystem::IsLink(std::string_view path) {
  const Entry* entry = Find(path);
  return entry != nullptr && !entry->link.empty();
}

Status MemoryFileSystem::Delete(std::string_view path) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return Failure(Normalised(path) == "/" ? EISDIR : ENOENT, path);
  if (entry->directory) return Failure(EISDIR, path);
  if (entry->read_only) return Failure(EACCES, path);
  entries_.erase(Normalised(path));
  return Status::Ok();
}

Status MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string source = Normalised(from);
  const std::string target = Normalised(to);
  if (Find(source) == nullptr) return Failure(ENOENT, from);
  if (target == "/" || Find(target) != nullptr) return Failure(EEXIST, from);
  if (const int error = CheckParent(target)) return Failure(error, from);
  if (IsUnder(target, source)) return Failure(EINVAL, from);
  std::vector<std::pair<std::string, Entry>> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first == source || IsUnder(it->first, source)) {
      moved.emplace_back(target + it->first.substr(source.size()), it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  entries_.insert(moved.begin(), moved.end());
  return Status::Ok();
}

Status MemoryFileSystem::MakeDirectory(std::string_view path) {
  if (Exists(path)) return Failure(EEXIST, path);
  if (const int error = CheckParent(path)) return Failure(error, path);
  entries_[Normalised(path)] = Entry{.directory = true, .read_only = false, .data = nullptr, .link = {}};
  return Status::Ok();
}

OpenedFile MemoryFileSystem::Open(std::string_view path, OpenMode mode) {
  if (mode == OpenMode::kAppend) return OpenForAppend(path);
  const bool link = IsLink(path);
  if (link && mode == OpenMode::kReadWrite) return Failure(ELOOP, path);
  const Entry* entry = Resolve(path);
  if (entry == nullptr) return Failure(Normalised(path) == "/" ? EISDIR : ENOENT, path);
  if (entry->directory) return Failure(EISDIR, path);
  if (mode != OpenMode::kReadOnly && !link && entry->read_only) return Failure(EACCES, path);
  // A replaceable file is only read: a write to it fails here as through a read-only file.
  const bool writable = mode == OpenMode::kReadWrite;
  return std::unique_ptr<RandomAccessFile>(std::make_unique<MemoryFile>(entry->data, writable));
}

OpenedFile MemoryFileSystem::Create(std::string_view path) {
  if (Entry* entry = Find(path)) {
    if (entry->directory) return Failure(EISDIR, path);
    if (entry->read_only) return Failure(EACCES, path);
    // The name gets new bytes, a link becoming a file of its own: what it shared them with,
    // or pointed to, keeps its own.
    entry->link.clear();
    entry->data = std::make_shared<Bytes>();
    return std::unique_ptr<RandomAccessFile>(std::make_unique<MemoryFile>(entry->data, true));
  }
  if (const int error = CheckParent(path)) return Failure(error == EEXIST ? EISDIR : error, path);
  auto data = std::make_shared<Bytes>();
  entries_[Normalised(path)] = Entry{.directory = false, .read_only = false, .data = data, .link = {}};
  return std::unique_ptr<RandomAccessFile>(std::make_unique<MemoryFile>(data, true));
}

OpenedFile MemoryFileSystem::OpenForAppend(std::string_view path) {
  if (const Entry* entry = Resolve(path)) {
    if (entry->directory) return Failure(EISDIR, path);
    if (entry->read_only) return Failure(EACCES, path);
    return std::unique_ptr<RandomAccessFile>(std::make_unique<MemoryFile>(entry->data, true, true));
  }
  if (Normalised(path) == "/") return Failure(EISDIR, path);
  if (IsLink(path)) return Failure(EEXIST, path);  // a link that points nowhere
  OpenedFile created = Create(path);
  if (!created.ok()) return created;
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<MemoryFile>(Find(path)->data, true, true));
}

// Removes the file, then drops the lock, as the real lock does.
class MemoryFileSystem::HeldLock final : public FileLock {
 public:
  HeldLock(MemoryFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  ~HeldLock() override {
    files_.entries_.erase(name_);
    files_.locked_.erase(name_);
  }

 private:
  MemoryFileSystem& files_;
  std::string name_;
};

TakenLock MemoryFileSystem::Lock(std::string_view path) {
  const std::string name = Normalised(path);
  if (LockedElsewhere(name)) return std::unique_ptr<FileLock>();
  if (IsLink(path)) entries_.erase(name);
  if (const Entry* entry = Find(path)) {
    if (entry->directory) return Failure(EISDIR, path);
  } else if (name == "/") {
    return Failure(EISDIR, path);
  } else if (const int error = CheckParent(path)) {
    return Failure(error, path);
  } else {
    AddFile(name, "");
  }
  locked_.insert(name);
  return std::unique_ptr<FileLock>(std::make_unique<HeldLock>(*this, name));
}

bool MemoryFileSystem::LockedElsewhere(std::string_view path) {
  const std::string name = Normalised(path);
  return locked_.contains(name) || locked_elsewhere_.contains(name);
}

void MemoryFileSystem::SetLockedElsewhere(std::string_view path, bool held) {
  if (held) {
    locked_elsewhere_.insert(Normalised(path));
  } else {
    locked_elsewhere_.erase(Normalised(path));
  }
}

bool MemoryFileSystem::IsLocked(std::string_view path) const {
  return locked_.contains(Normalised(path));
}

OpenedFile MemoryFileSystem::CreateFresh(std::string_view path) {
  if (IsLink(path)) entries_.erase(Normalised(path));
  return Exists(path) ? OpenedFile(Status::OsError(EEXIST, path)) : Create(path);
}

Status MemoryFileSystem::SyncDirectoryOf(std::string_view path) {
  return Failure(IsDirectory(ParentOf(Normalised(path))) ? 0 : ENOENT, path);
}

std::vector<std::string> MemoryFileSystem::ListDirectory(std::string_view path) {
  const std::string directory = Normalised(path);
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) {
    if (IsUnder(name, directory) && ParentOf(name) == directory) {
      names.push_back(name.substr(directory == "/" ? 1 : directory.size() + 1));
    }
  }
  return names;
}

void MemoryFileSystem::AddFile(std::string_view path, std::string_view contents) {
  entries_[Normalised(path)] = Entry{.directory = false, .read_only = false,
                                     .data = std::make_shared<Bytes>(contents.begin(), contents.end()),
                                     .link = {}};
}

void MemoryFileSystem::AddLink(std::string_view path, std::string_view target) {
  entries_[Normalised(path)] = Entry{.directory = false, .read_only = false, .data = nullptr,
                                     .link = Normalised(target)};
}

void MemoryFileSystem::SetReadOnly(std::string_view path, bool read_only) {
  if (Entry* entry = const_cast<Entry*>(Resolve(path))) entry->read_only = read_only;
}

std::string MemoryFileSystem::Contents(std::string_view path) const {
  const Entry* entry = Resolve(path);
  if (entry == nullptr || entry->directory) return {};
  return std::string(entry->data->begin(), entry->data->end());
}

}  // namespace dorva
