#include "platform/xbase/testing/memory_index.h"

#include <algorithm>
#include <cerrno>

#include "platform/base/string_ops.h"

namespace dorva::xbase::testing {

namespace {

bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key : a.record < b.record;
}

class MemoryIndex final : public CompoundIndex {
 public:
  explicit MemoryIndex(std::shared_ptr<MemoryIndexData> data) : data_(std::move(data)) {}

  const std::vector<TagInfo>& Tags() const override { return data_->tags; }

  IndexStatus BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) override {
    TagInfo stored = info;
    stored.name = EngineUpperCase(info.name);
    auto& tags = data_->tags;
    std::erase_if(tags, [&](const TagInfo& t) { return t.name == stored.name; });
    tags.push_back(stored);
    std::sort(tags.begin(), tags.end(),
              [](const TagInfo& a, const TagInfo& b) { return a.name < b.name; });
    std::sort(entries.begin(), entries.end(), EntryLess);
    data_->keys[stored.name] = std::move(entries);
    return {};
  }

  IndexResult<std::vector<KeyEntry>> ReadTag(std::string_view tag_name) override {
    auto it = data_->keys.find(EngineUpperCase(tag_name));
    if (it == data_->keys.end()) return {std::nullopt, {0, "no tag " + std::string(tag_name)}};
    std::vector<KeyEntry> entries = it->second;
    const TagInfo* info = FindTag(it->first);
    if (info && info->descending) std::reverse(entries.begin(), entries.end());
    return {std::move(entries), {}};
  }

  IndexStatus Insert(std::string_view tag_name, const KeyEntry& entry) override {
    auto it = data_->keys.find(EngineUpperCase(tag_name));
    if (it == data_->keys.end()) return {{0, "no tag " + std::string(tag_name)}, true};
    auto& keys = it->second;
    keys.insert(std::upper_bound(keys.begin(), keys.end(), entry, EntryLess), entry);
    return {};
  }

  IndexStatus Remove(std::string_view tag_name, const KeyEntry& entry) override {
    auto it = data_->keys.find(EngineUpperCase(tag_name));
    if (it == data_->keys.end()) return {{0, "no tag " + std::string(tag_name)}, true};
    auto& keys = it->second;
    auto at = std::lower_bound(keys.begin(), keys.end(), entry, EntryLess);
    if (at == keys.end() || at->key != entry.key || at->record != entry.record) {
      return {{0, "key not found"}, true};
    }
    keys.erase(at);
    return {};
  }

  IndexStatus Flush(bool) override { return {}; }

 private:
  const TagInfo* FindTag(const std::string& name) const {
    for (const auto& t : data_->tags) {
      if (t.name == name) return &t;
    }
    return nullptr;
  }

  std::shared_ptr<MemoryIndexData> data_;
};

}  // namespace

IndexResult<std::unique_ptr<CompoundIndex>> MemoryIndexFactory::Open(FileSystem&,
                                                                     std::string_view path) {
  auto it = files_.find(path);
  if (it == files_.end()) return {std::nullopt, {ENOENT, std::string(path)}};
  return {std::make_unique<MemoryIndex>(it->second), {}};
}

IndexResult<std::unique_ptr<CompoundIndex>> MemoryIndexFactory::Create(FileSystem& fs,
                                                                       std::string_view path) {
  OpenedFile file = fs.Create(path);
  if (!file.file) return {std::nullopt, {file.error, std::string(path)}};
  auto data = std::make_shared<MemoryIndexData>();
  files_[std::string(path)] = data;
  return {std::make_unique<MemoryIndex>(data), {}};
}

MemoryIndexData* MemoryIndexFactory::Find(std::string_view path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

}  // namespace dorva::xbase::testing
