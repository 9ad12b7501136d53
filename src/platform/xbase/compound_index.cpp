#include "platform/xbase/compound_index.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/base/string_ops.h"
#include "platform/xbase/cdx_file_sinks.h"
#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_header.h"
#include "platform/xbase/cdx_image.h"
#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/cdx_keys.h"
#include "platform/xbase/cdx_tree_reader.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

// A tag's keys are read into memory when it is first used and changed there. Flush lays the
// whole file out afresh in memory (the tags in bulk layout) and writes that image over the
// file in one write, then cuts the file to the image's size. Until that write the old
// content is untouched and readable. An image equal to the file's bytes is not written at
// all, so a table whose keys came back to what they were leaves its index file alone.
namespace {

using cdx::KeyList;
using cdx::TagHeader;

constexpr std::string_view kDraftLeftBehind =
    "a draft left behind is deleted when the index is next opened";

constexpr std::size_t kMaxTagName = cdx::kDirectoryKeyLength;
constexpr std::size_t kPoolSize = cdx::kHeaderSize - 512;

struct Tag {
  TagInfo info;
  TagHeader header;
  KeyList keys;
  bool loaded = false;
  bool reloadable = false;  // keys match the file as it was opened
  bool on_disk = false;     // keys match the file as it was last read or written
};

std::string TrimName(std::string_view stored) {
  std::size_t end = stored.size();
  while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
  return std::string(stored.substr(0, end));
}

// Tags are kept in the order of their directory keys: names blank-padded to full width.
bool NameLess(const std::string& a, const std::string& b) {
  std::string padded_a = a, padded_b = b;
  padded_a.resize(kMaxTagName, ' ');
  padded_b.resize(kMaxTagName, ' ');
  return padded_a < padded_b;
}

TagInfo InfoFromHeader(std::string name, const TagHeader& header) {
  TagInfo info;
  info.name = std::move(name);
  info.key_expression = header.key_expression;
  info.for_expression = header.for_expression;
  info.key_length = header.key_length;
  info.unique = header.unique();
  info.descending = header.descending;
  info.collation = header.collation;
  return info;
}

TagHeader HeaderFromInfo(const TagInfo& info) {
  TagHeader header;
  header.key_length = info.key_length;
  header.options = cdx::kOptionsBase;
  if (info.unique) header.options |= cdx::kOptionUnique;
  if (!info.for_expression.empty()) header.options |= cdx::kOptionFor;
  header.descending = info.descending;
  header.key_expression = info.key_expression;
  header.for_expression = info.for_expression;
  header.collation = info.collation;
  return header;
}

class CdxIndex final : public CompoundIndex {
 public:
  // `file` is null for an index that is not on disk yet.
  CdxIndex(FileSystem& fs, std::string path, std::unique_ptr<RandomAccessFile> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}

  Status ReadDirectory();
  void MarkChanged() { dirty_ = true; }

  const std::vector<TagInfo>& Tags() const override { return infos_; }
  Status SetKeyType(std::string_view tag_name, KeyType type) override;
  Status BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) override;
  Status BuildTag(const TagInfo& info, KeyRows rows) override;
  Result<std::vector<KeyEntry>> ReadTag(std::string_view tag_name) override;
  Result<KeyRows> ReadTagRows(std::string_view tag_name) override;
  Status Insert(std::string_view tag_name, const KeyEntry& entry) override;
  Status Remove(std::string_view tag_name, const KeyEntry& entry) override;
  Status AddKeys(std::string_view tag_name, KeyRows rows) override;
  Status Flush(bool sync) override;
  void ReleaseKeys() override;

 private:
  // A read or write that failed with `os_error`, or with none a damaged file.
  Status Fail(std::string what, int os_error = 0) const {
    if (os_error != 0) {
      return Status::Engine(kReadWriteFailed, os_error, path_ + ": " + what, os_error);
    }
    return Damaged(kDamagedIndex, path_ + ": " + what);
  }
  // The engine's error for an OS failure of the index file.
  Status Fail(std::string_view what, const Status& os_failure) const {
    return FileFailure(kReadWriteFailed, os_failure, path_, what);
  }
  Tag* Find(std::string_view name);
  Status FindLoaded(std::string_view name, Tag*& tag);
  Status Load(Tag& tag);
  Result<KeyRows> ReadFromFile(const Tag& tag);
  Status CheckKey(const Tag& tag, const KeyEntry& entry) const;
  Status CheckInfo(const TagInfo& info) const;
  Status ReadHeader(std::uint32_t offset, TagHeader& header, const std::string& owner);
  void RefreshInfos();
  Status WriteImage(const std::vector<cdx::ImageTag>& layout);
  void SetRoots(const std::vector<cdx::ImageTag>& tags, const cdx::ImageLayout& layout);

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<RandomAccessFile> file_;
  std::uint64_t file_size_ = 0;
  std::vector<Tag> tags_;  // sorted by name, as the directory keeps them
  std::vector<TagInfo> infos_;
  bool dirty_ = false;
};

Status CdxIndex::ReadHeader(std::uint32_t offset, TagHeader& header,
                                 const std::string& owner) {
  std::vector<std::uint8_t> bytes(cdx::kHeaderSize);
  const Result<std::size_t> got = file_->Read(offset, bytes);
  if (!got.ok()) return Fail("read error in the " + owner + " header", got.status());
  if (*got != cdx::kHeaderSize) return Fail(owner + " header cut short");
  Result<TagHeader> parsed = cdx::ParseTagHeader(bytes);
  if (!parsed.ok()) return Fail(owner + " header: " + parsed.status().message());
  header = std::move(*parsed);
  return {};
}

Status CdxIndex::ReadDirectory() {
  const Result<std::uint64_t> size = file_->Size();
  if (!size.ok()) return Fail("cannot read the file size", size.status());
  file_size_ = *size;
  if (file_size_ < cdx::kHeaderSize + cdx::kPageSize) {
    return Fail("file of " + std::to_string(file_size_) + " bytes is too short for an index");
  }
  TagHeader directory;
  if (auto status = ReadHeader(0, directory, "tag directory"); !status.ok()) return status;
  cdx::TreeRead read =
      cdx::ReadTree({*file_, file_size_}, directory.root, directory.key_length, ' ');
  if (!read.problem.empty()) return Fail("tag directory: " + read.problem, read.os_error);
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    const KeyEntry entry{std::string(read.entries.Key(i)), read.entries.Record(i)};
    Tag tag;
    const std::string name = TrimName(entry.key);
    if (name.empty()) return Fail("tag directory holds an empty tag name");
    if (name.size() > kMaxTagName) return Fail("tag name " + name + " longer than 10 characters");
    if (entry.record % cdx::kPageSize != 0 || entry.record < cdx::kHeaderSize ||
        entry.record + std::uint64_t{cdx::kHeaderSize} > file_size_) {
      return Fail("tag " + name + ": header offset " + std::to_string(entry.record) +
                  " out of range");
    }
    if (Find(name) != nullptr) return Fail("tag " + name + " listed twice");
    if (auto status = ReadHeader(entry.record, tag.header, "tag " + name); !status.ok()) {
      return status;
    }
    tag.info = InfoFromHeader(name, tag.header);
    tag.info.header_order = static_cast<int>(entry.record);  // numbered below
    tags_.push_back(std::move(tag));
  }
  std::vector<Tag*> by_offset;
  for (Tag& tag : tags_) by_offset.push_back(&tag);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const Tag* a, const Tag* b) { return a->info.header_order < b->info.header_order; });
  for (std::size_t i = 0; i < by_offset.size(); ++i) {
    by_offset[i]->info.header_order = static_cast<int>(i + 1);
  }
  std::stable_sort(tags_.begin(), tags_.end(),
                   [](const Tag& a, const Tag& b) { return NameLess(a.info.name, b.info.name); });
  RefreshInfos();
  return {};
}

void CdxIndex::RefreshInfos() {
  infos_.clear();
  for (const Tag& tag : tags_) infos_.push_back(tag.info);
}

Tag* CdxIndex::Find(std::string_view name) {
  const std::string upper = EngineUpperCase(name);
  for (Tag& tag : tags_) {
    if (EngineUpperCase(tag.info.name) == upper) return &tag;
  }
  return nullptr;
}

Result<KeyRows> CdxIndex::ReadFromFile(const Tag& tag) {
  cdx::TreeRead read = cdx::ReadTree({*file_, file_size_}, tag.header.root, tag.info.key_length,
                                     KeyFillByte(tag.info.key_type));
  if (!read.problem.empty()) {
    return Fail("tag " + tag.info.name + ": " + read.problem, read.os_error);
  }
  return std::move(read.entries);
}

Status CdxIndex::Load(Tag& tag) {
  if (tag.loaded) return {};
  Result<KeyRows> read = ReadFromFile(tag);
  if (!read.ok()) return read.status();
  tag.keys = KeyList(tag.info.key_length);
  tag.keys.Assign(std::move(*read));
  tag.loaded = true;
  tag.reloadable = true;
  tag.on_disk = true;
  return {};
}

Status CdxIndex::FindLoaded(std::string_view name, Tag*& tag) {
  tag = Find(name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(name));
  return Load(*tag);
}

Status CdxIndex::CheckKey(const Tag& tag, const KeyEntry& entry) const {
  if (entry.key.size() != static_cast<std::size_t>(tag.info.key_length)) {
    return Fail("tag " + tag.info.name + ": key of " + std::to_string(entry.key.size()) +
                " bytes for key length " + std::to_string(tag.info.key_length));
  }
  if (entry.record == 0) return Fail("tag " + tag.info.name + ": record number 0");
  return {};
}

Status CdxIndex::SetKeyType(std::string_view tag_name, KeyType type) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  if (tag->info.key_type == type) return {};
  tag->info.key_type = type;
  if (tag->reloadable) {
    tag->keys.Clear();
    tag->loaded = false;
  }
  RefreshInfos();
  return {};
}

Status CdxIndex::CheckInfo(const TagInfo& info) const {
  const std::string name = EngineUpperCase(info.name);
  if (name.empty()) return Fail("empty tag name");
  if (name.size() > kMaxTagName) return Fail("tag name " + name + " longer than 10 characters");
  if (info.key_length < 1 || info.key_length > cdx::kMaxKeyLength) {
    return Fail("tag " + name + ": key length " + std::to_string(info.key_length) +
                " out of range");
  }
  const std::size_t pool = info.key_expression.size() + info.for_expression.size() + 2;
  if (pool > kPoolSize || info.key_expression.find('\0') != std::string::npos ||
      info.for_expression.find('\0') != std::string::npos) {
    return Fail("tag " + name + ": expressions do not fit the header");
  }
  return {};
}

Status CdxIndex::BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) {
  if (auto status = CheckInfo(info); !status.ok()) return status;
  Tag probe;
  probe.info = info;
  probe.info.name = EngineUpperCase(info.name);
  KeyRows rows(info.key_length);
  for (const KeyEntry& entry : entries) {
    if (auto status = CheckKey(probe, entry); !status.ok()) return status;
  }
  for (KeyEntry& entry : entries) {
    rows.Add(entry.key, entry.record);
    std::string().swap(entry.key);
  }
  return BuildTag(info, std::move(rows));
}

Status CdxIndex::BuildTag(const TagInfo& info, KeyRows rows) {
  if (auto status = CheckInfo(info); !status.ok()) return status;
  Tag tag;
  tag.info = info;
  tag.info.name = EngineUpperCase(info.name);
  const std::string& name = tag.info.name;
  if (rows.key_length() != static_cast<std::size_t>(info.key_length)) {
    return Fail("tag " + name + ": keys of " + std::to_string(rows.key_length()) +
                " bytes for key length " + std::to_string(info.key_length));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows.Record(i) == 0) return Fail("tag " + name + ": record number 0");
  }
  SortKeyRows(rows, info.unique);
  tag.header = HeaderFromInfo(tag.info);
  tag.keys = KeyList(info.key_length);
  tag.keys.Assign(std::move(rows));
  tag.loaded = true;

  if (Tag* old = Find(name)) {
    tag.info.header_order = old->info.header_order;
    *old = std::move(tag);
  } else {
    int last = 0;
    for (const Tag& t : tags_) last = std::max(last, t.info.header_order);
    tag.info.header_order = last + 1;
    const auto at = std::lower_bound(
        tags_.begin(), tags_.end(), name,
        [](const Tag& t, const std::string& n) { return NameLess(t.info.name, n); });
    tags_.insert(at, std::move(tag));
  }
  RefreshInfos();
  dirty_ = true;
  return {};
}

Result<std::vector<KeyEntry>> CdxIndex::ReadTag(std::string_view tag_name) {
  Tag* tag = nullptr;
  if (auto status = FindLoaded(tag_name, tag); !status.ok()) return status;
  std::vector<KeyEntry> entries = tag->keys.ToVector();
  if (tag->info.descending) std::reverse(entries.begin(), entries.end());
  return entries;
}

Result<KeyRows> CdxIndex::ReadTagRows(std::string_view tag_name) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  KeyRows rows(tag->info.key_length);
  if (tag->loaded && tag->on_disk) {
    rows = tag->keys.Take();
    tag->loaded = false;
  } else if (tag->loaded) {
    tag->keys.ForEach([&](std::string_view key, std::uint32_t record) { rows.Add(key, record); });
  } else {
    Result<KeyRows> read = ReadFromFile(*tag);
    if (!read.ok()) return read.status();
    rows = std::move(*read);
  }
  if (tag->info.descending) {
    KeyRows reversed(tag->info.key_length);
    for (std::size_t i = rows.size(); i-- > 0;) reversed.Add(rows.Key(i), rows.Record(i));
    rows = std::move(reversed);
  }
  return rows;
}

Status CdxIndex::Insert(std::string_view tag_name, const KeyEntry& entry) {
  Tag* tag = nullptr;
  if (auto status = FindLoaded(tag_name, tag); !status.ok()) return status;
  if (auto status = CheckKey(*tag, entry); !status.ok()) return status;
  // A unique tag keeps the first record of each key value.
  if (tag->info.unique && tag->keys.ContainsKey(entry.key)) return {};
  if (!tag->keys.Insert(entry)) {
    return Fail("tag " + tag->info.name + " already holds that key for record " +
                std::to_string(entry.record));
  }
  tag->reloadable = false;
  tag->on_disk = false;
  dirty_ = true;
  return {};
}

Status CdxIndex::Remove(std::string_view tag_name, const KeyEntry& entry) {
  Tag* tag = nullptr;
  if (auto status = FindLoaded(tag_name, tag); !status.ok()) return status;
  if (!tag->keys.Remove(entry)) {
    return Fail("tag " + tag->info.name + " holds no such key for record " +
                std::to_string(entry.record));
  }
  tag->reloadable = false;
  tag->on_disk = false;
  dirty_ = true;
  return {};
}

Status CdxIndex::AddKeys(std::string_view tag_name, KeyRows rows) {
  Tag* tag = nullptr;
  if (auto status = FindLoaded(tag_name, tag); !status.ok()) return status;
  if (rows.key_length() != static_cast<std::size_t>(tag->info.key_length)) {
    return Fail("tag " + tag->info.name + ": keys of " + std::to_string(rows.key_length()) +
                " bytes for key length " + std::to_string(tag->info.key_length));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows.Record(i) == 0) return Fail("tag " + tag->info.name + ": record number 0");
  }
  if (rows.empty()) return {};
  SortKeyRows(rows, tag->info.unique);
  tag->keys.Merge(std::move(rows), tag->info.unique);
  tag->reloadable = false;
  tag->on_disk = false;
  dirty_ = true;
  return {};
}

// The tags' roots as the file now has them, for reading the keys back.
void CdxIndex::SetRoots(const std::vector<cdx::ImageTag>& tags, const cdx::ImageLayout& layout) {
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i].root_to_set->root = layout.roots[i];
}

// A new image never overwrites the old one in place: it is written and synced under a draft
// name, the old file is deleted and the draft takes its name. Stopped at any point, the
// index is whole or missing (and a missing index is built afresh), never half written.
Status CdxIndex::WriteImage(const std::vector<cdx::ImageTag>& layout) {
  if (file_) {
    cdx::FileCompareSink current(*file_, file_size_);
    const cdx::ImageLayout same = cdx::WriteIndexImage(layout, current);
    if (!current.status().ok()) return Fail("read error", current.status());
    if (current.same() && same.size == file_size_) {
      SetRoots(layout, same);
      return {};
    }
  }
  const std::string draft = path_ + "~";
  OpenedFile created = fs_.Create(draft);
  if (!created.ok()) return Fail("cannot create " + draft, created.status());
  std::unique_ptr<RandomAccessFile> file = std::move(*created);
  cdx::FileWriteSink out(*file);
  const cdx::ImageLayout written = cdx::WriteIndexImage(layout, out);
  Status written_out = out.Finish();
  if (written_out.ok()) written_out = file->Sync();
  if (!written_out.ok()) {
    file.reset();
    IgnoreResult(fs_.Delete(draft), kDraftLeftBehind);
    return Fail("write failed", written_out);
  }
  if (file_) {
    if (Status deleted = fs_.Delete(path_); !deleted.ok()) {
      file.reset();
      IgnoreResult(fs_.Delete(draft), kDraftLeftBehind);
      return Fail("cannot be replaced", deleted);
    }
    file_.reset();
  }
  if (Status renamed = fs_.Rename(draft, path_); !renamed.ok()) {
    return Fail("cannot take its name", renamed);
  }
  file_ = std::move(file);
  file_size_ = written.size;
  SetRoots(layout, written);
  return {};
}

Status CdxIndex::Flush(bool sync) {
  if (dirty_) {
    std::vector<Tag*> in_file_order;
    for (Tag& tag : tags_) {
      if (auto status = Load(tag); !status.ok()) return status;
      in_file_order.push_back(&tag);
    }
    std::stable_sort(in_file_order.begin(), in_file_order.end(), [](const Tag* a, const Tag* b) {
      return a->info.header_order < b->info.header_order;
    });
    std::vector<cdx::ImageTag> layout;
    for (Tag* tag : in_file_order) {
      layout.push_back(
          {tag->info.name, tag->header, KeyFillByte(tag->info.key_type), &tag->keys, &tag->header});
    }
    if (auto status = WriteImage(layout); !status.ok()) return status;
    for (Tag& tag : tags_) {
      tag.reloadable = false;
      tag.on_disk = true;
    }
    dirty_ = false;
  }
  if (sync && file_) {
    if (Status synced = file_->Sync(); !synced.ok()) return Fail("sync failed", synced);
  }
  return {};
}

void CdxIndex::ReleaseKeys() {
  for (Tag& tag : tags_) {
    if (!tag.on_disk) continue;
    tag.keys.Clear();
    tag.loaded = false;
  }
}

}  // namespace

Result<std::unique_ptr<CompoundIndex>> CompoundIndex::Open(FileSystem& fs,
                                                           std::string_view path, OpenMode mode) {
  OpenedFile opened = fs.Open(path, mode);
  if (mode != OpenMode::kReadOnly && !opened.ok() &&
      (opened.status().os_error() == EACCES || opened.status().os_error() == EROFS)) {
    opened = fs.Open(path, OpenMode::kReadOnly);
  }
  if (!opened.ok()) {
    return FileFailure(kReadWriteFailed, opened.status(), path, "cannot open");
  }
  auto index = std::make_unique<CdxIndex>(fs, std::string(path), std::move(*opened));
  if (auto status = index->ReadDirectory(); !status.ok()) return status;
  // A draft beside a whole index is what a stopped write left; it is never needed again.
  const std::string draft = std::string(path) + "~";
  if (fs.Exists(draft)) IgnoreResult(fs.Delete(draft), kDraftLeftBehind);
  return std::unique_ptr<CompoundIndex>(std::move(index));
}

Result<std::unique_ptr<CompoundIndex>> CompoundIndex::Create(FileSystem& fs,
                                                             std::string_view path) {
  if (fs.Exists(path)) {
    if (Status deleted = fs.Delete(path); !deleted.ok()) {
      return FileFailure(kReadWriteFailed, deleted, path, "cannot be replaced");
    }
  }
  auto index = std::make_unique<CdxIndex>(fs, std::string(path), nullptr);
  index->MarkChanged();
  if (auto status = index->Flush(false); !status.ok()) return status;
  return std::unique_ptr<CompoundIndex>(std::move(index));
}

}  // namespace dorva::xbase
