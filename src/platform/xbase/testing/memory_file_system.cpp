#include "platform/xbase/testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dorva::xbase::testing {

namespace {
class MemoryFile final : public RandomAccessFile {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Bytes> bytes, bool writable)
      : bytes_(std::move(bytes)), writable_(writable) {}

  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= bytes_->size()) return 0;
    const auto n = std::min<std::uint64_t>(buffer.size(), bytes_->size() - offset);
    std::memcpy(buffer.data(), bytes_->data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
  int Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!writable_) return EBADF;
    if (bytes_->size() < offset + data.size()) bytes_->resize(offset + data.size(), 0);
    std::copy(data.begin(), data.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(offset));
    return 0;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_->size()); }
  int Truncate(std::uint64_t size) override {
    if (!writable_) return EBADF;
    bytes_->resize(size, 0);
    return 0;
  }
  int Sync() override { return 0; }

 private:
  std::shared_ptr<MemoryFileSystem::Bytes> bytes_;
  bool writable_;
};
}  // namespace

MemoryFileSystem::Bytes& MemoryFileSystem::Put(const std::string& path, Bytes content) {
  auto& slot = files_[path];
  slot = std::make_shared<Bytes>(std::move(content));
  return *slot;
}

MemoryFileSystem::Bytes* MemoryFileSystem::Get(const std::string& path) {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

bool MemoryFileSystem::Exists(std::string_view path) { return files_.contains(path); }
bool MemoryFileSystem::IsDirectory(std::string_view) { return false; }
bool MemoryFileSystem::IsReadOnly(std::string_view) { return false; }

int MemoryFileSystem::Delete(std::string_view path) {
  const auto it = files_.find(path);
  if (it == files_.end()) return ENOENT;
  files_.erase(it);
  return 0;
}

int MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  const auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (files_.contains(to)) return EEXIST;
  auto bytes = it->second;
  files_.erase(it);
  files_.emplace(std::string(to), std::move(bytes));
  return 0;
}

int MemoryFileSystem::MakeDirectory(std::string_view) { return 0; }

OpenedFile MemoryFileSystem::Open(std::string_view path, OpenMode mode) {
  const auto it = files_.find(path);
  if (it == files_.end()) return {nullptr, ENOENT};
  return {std::make_unique<MemoryFile>(it->second, mode == OpenMode::kReadWrite), 0};
}

OpenedFile MemoryFileSystem::Create(std::string_view path) {
  Put(std::string(path));
  return Open(path, OpenMode::kReadWrite);
}

int MemoryFileSystem::SyncDirectoryOf(std::string_view) { return 0; }
std::string MemoryFileSystem::Expand(std::string_view path) { return std::string(path); }

}  // namespace dorva::xbase::testing
