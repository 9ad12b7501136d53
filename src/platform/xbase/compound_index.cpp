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

// A tag's keys are read into memory when they are first changed one by one, and changed
// there. Keys built or added in bulk past the key memory stay in sorted parts (runs in the
// scratch file, the file's own tree) that are merged as they are read. Flush lays the whole
// file out afresh (the tags in bulk layout), each tag's keys read from memory, from its
// parts or from the old file as it goes, and writes the image under a draft name that then
// takes the file's. Until then the old content is untouched and readable. An image equal
// to the file's bytes is not written at all, so a table whose keys came back to what they
// were leaves its index file alone.
namespace {

using cdx::KeyList;
using cdx::TagHeader;

constexpr std::string_view kDraftLeftBehind =
    "a draft left behind is deleted when the index is next opened";

constexpr std::size_t kMaxTagName = cdx::kDirectoryKeyLength;
constexpr std::size_t kPoolSize = cdx::kHeaderSize - 512;
// The read buffers of one merge of a tag's parts.
constexpr std::size_t kMergeMemory = std::size_t{2} << 20;

struct Tag {
  TagInfo info;
  TagHeader header;
  KeyList keys;
  bool loaded = false;
  // Keys too many to hold, as sorted parts merged when read, oldest first; with from_file
  // the keys the file holds come before them all. Kept only until the next write.
  std::vector<SortedKeys> parts;
  bool from_file = false;
  std::optional<std::uint32_t> max_record;  // of the keys the tag now holds, once known
  bool reloadable = false;  // keys match the file as it was opened
  bool on_disk = false;     // keys match the file as it was last read or written
  bool spilled() const { return !parts.empty(); }
};

// Takes the filling off a directory key, blanks and zero bytes in any mix. A key of nothing but
// filling gives an empty name, which ReadDirectory refuses.
std::string TrimName(std::string_view stored) {
  std::size_t end = stored.size();
  while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
  return std::string(stored.substr(0, end));
}

// Tags are kept in the order of their directory keys: names blank-padded to full width.
bool NameLess(const std::string& a, const std::string& b) {
  // Padding matters for bytes below the blank: "A" followed by 01 hex sorts before "A" here, since
  // 01 is below the blank that pads "A", while plain strings would sort the other way round.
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

std::uint32_t HighestRecord(const KeyRows& rows) {
  std::uint32_t max = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) max = std::max(max, rows.Record(i));
  return max;
}

// A tag's entries held in memory, in walking order.
class HeldOrder final : public TagOrder {
 public:
  explicit HeldOrder(KeyRows rows) : rows_(std::move(rows)) {}
  std::size_t size() const override { return rows_.size(); }
  std::size_t key_length() const override { return rows_.key_length(); }
  Result<const std::uint8_t*> Row(std::size_t i) override { return rows_.Row(i); }

 private:
  KeyRows rows_;
};

class CdxIndex final : public CompoundIndex {
 public:
  // `file` is null for an index that is not on disk yet.
  CdxIndex(FileSystem& fs, std::string path, std::unique_ptr<RandomAccessFile> file,
           std::size_t key_memory)
      : fs_(fs),
        path_(std::move(path)),
        file_(std::move(file)),
        key_memory_(key_memory),
        scratch_(ScratchFile::For(fs, path_)) {}

  Status ReadDirectory();
  // Lets Create get an index without tags written: Flush writes no image while dirty_ is unset.
  void MarkChanged() { dirty_ = true; }

  const std::vector<TagInfo>& Tags() const override { return infos_; }
  Status SetKeyType(std::string_view tag_name, KeyType type) override;
  Status BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) override;
  Status BuildTag(const TagInfo& info, KeyRows rows) override;
  Status BuildTag(const TagInfo& info, SortedKeys keys) override;
  std::size_t key_memory() const override { return key_memory_; }
  KeySorter Sorter(int key_length, bool unique, std::size_t memory) override {
    return KeySorter(key_length, unique, memory, scratch_);
  }
  Result<std::vector<KeyEntry>> ReadTag(std::string_view tag_name) override;
  Result<KeyRows> ReadTagRows(std::string_view tag_name) override;
  Result<std::unique_ptr<RowStream>> TagRows(std::string_view tag_name) override;
  Result<std::unique_ptr<TagOrder>> ReadOrder(std::string_view tag_name,
                                              std::uint32_t record_count) override;
  Status Insert(std::string_view tag_name, const KeyEntry& entry) override;
  Status Remove(std::string_view tag_name, const KeyEntry& entry) override;
  Status AddKeys(std::string_view tag_name, KeyRows rows) override;
  Status AddKeys(std::string_view tag_name, SortedKeys keys) override;
  Status Flush(bool sync) override;
  void ReleaseKeys() override;

 private:
  class FileOrder;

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
  cdx::TreeSource Source() { return {*file_, file_size_}; }
  // The keys of a tag as they are now, in order: from memory, merged from its parts, or
  // read from the file.
  Result<std::unique_ptr<RowStream>> KeysOf(const Tag& tag);
  std::unique_ptr<RowStream> FileKeysOf(const Tag& tag);
  Result<std::uint32_t> MaxRecordOf(Tag& tag);
  Status CheckKey(const Tag& tag, const KeyEntry& entry) const;
  Status CheckInfo(const TagInfo& info) const;
  Status CheckRows(const Tag& tag, std::size_t key_length, bool record_zero) const;
  Status ReadHeader(std::uint32_t offset, TagHeader& header, const std::string& owner);
  void RefreshInfos();
  void PutTag(Tag tag);
  Status WriteImage(const std::vector<cdx::ImageTag>& layout);
  void SetRoots(const std::vector<cdx::ImageTag>& tags, const cdx::ImageLayout& layout);
  Status RecordBeyond(const Tag& tag, std::uint32_t record, std::uint32_t record_count) const;
  // Where a tree being laid out puts its leaves' entries aside: an eighth of the key memory
  // is kept.
  cdx::LeafSpill Spill() const { return {scratch_.get(), key_memory_ / 8}; }

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<RandomAccessFile> file_;
  bool at_name_ = true;  // file_ is the file of the index's name, not a draft left over
  std::uint64_t file_size_ = 0;
  std::size_t key_memory_;
  std::shared_ptr<ScratchFile> scratch_;
  std::vector<Tag> tags_;  // sorted by name, as the directory keeps them
  std::vector<TagInfo> infos_;
  bool dirty_ = false;
  int writes_ = 0;  // how many times a new file took the index's name
};

// A tag's tree in the file, a leaf at a time.
class TreeRows final : public RowStream {
 public:
  TreeRows(cdx::TreeSource source, const Tag& tag, std::function<Status(std::string, int)> fail)
      : leaves_(source, tag.header.root, tag.info.key_length, KeyFillByte(tag.info.key_type)),
        prefix_("tag " + tag.info.name + ": "),
        fail_(std::move(fail)) {}

  Result<std::span<const std::uint8_t>> Next() override {
    rows_.clear();
    if (leaves_.Next(rows_)) return std::span<const std::uint8_t>(rows_);
    if (!leaves_.problem().empty()) return fail_(prefix_ + leaves_.problem(), leaves_.os_error());
    return std::span<const std::uint8_t>();
  }

 private:
  cdx::TreeLeaves leaves_;
  std::string prefix_;
  std::function<Status(std::string, int)> fail_;
  std::vector<std::uint8_t> rows_;
};

// A tag's entries in the file: where each leaf lies and the stored position of its first
// entry, and the one leaf last read. A new file in the index's place moves the leaves, so
// they are found again then.
class CdxIndex::FileOrder final : public TagOrder {
 public:
  FileOrder(CdxIndex& index, const Tag& tag)
      : index_(index),
        tag_name_(tag.info.name),
        key_length_(static_cast<std::size_t>(tag.info.key_length)),
        fill_(KeyFillByte(tag.info.key_type)),
        descending_(tag.info.descending),
        writes_(index.writes_) {}

  std::vector<std::uint32_t> leaves;
  std::vector<std::size_t> starts;  // ascending; starts[i] is leaf i's first entry
  std::size_t total = 0;

  std::size_t size() const override { return total; }
  std::size_t key_length() const override { return key_length_; }
  Result<const std::uint8_t*> Row(std::size_t i) override;

 private:
  Status FindLeavesAgain();

  CdxIndex& index_;
  std::string tag_name_;
  std::size_t key_length_;
  std::uint8_t fill_;
  bool descending_;
  int writes_;
  std::size_t cached_ = SIZE_MAX;  // the leaf whose rows are held
  std::vector<std::uint8_t> rows_;
};

Status CdxIndex::FileOrder::FindLeavesAgain() {
  Tag* tag = index_.Find(tag_name_);
  if (tag == nullptr) return index_.Fail("no tag " + tag_name_);
  cdx::TreeLeaves walk(index_.Source(), tag->header.root, tag->info.key_length, fill_);
  std::vector<std::uint8_t> rows;
  std::size_t at = 0;
  leaves.clear();
  starts.clear();
  while (walk.Next(rows)) {
    leaves.push_back(walk.leaf());
    starts.push_back(at);
    at += rows.size() / (key_length_ + 4);
    rows.clear();
  }
  if (!walk.problem().empty()) {
    return index_.Fail("tag " + tag_name_ + ": " + walk.problem(), walk.os_error());
  }
  if (at != total) return index_.Fail("tag " + tag_name_ + " changed under its order");
  writes_ = index_.writes_;
  cached_ = SIZE_MAX;
  return Status::Ok();
}

Result<const std::uint8_t*> CdxIndex::FileOrder::Row(std::size_t i) {
  if (writes_ != index_.writes_) {
    if (Status found = FindLeavesAgain(); !found.ok()) return found;
  }
  const std::size_t stored = descending_ ? total - 1 - i : i;
  const std::size_t leaf =
      static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), stored) -
                               starts.begin()) - 1;
  if (leaf != cached_) {
    rows_.clear();
    std::string problem;
    int os_error = 0;
    if (!cdx::ReadLeafAt(index_.Source(), leaves[leaf], static_cast<int>(key_length_),
                         fill_, rows_, problem, os_error)) {
      cached_ = SIZE_MAX;
      return index_.Fail("tag " + tag_name_ + ": " + problem, os_error);
    }
    cached_ = leaf;
  }
  return rows_.data() + (stored - starts[leaf]) * (key_length_ + 4);
}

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

// The vector that Tags hands out stays the same object, but references to its elements do not
// outlive this call.
void CdxIndex::RefreshInfos() {
  infos_.clear();
  for (const Tag& tag : tags_) infos_.push_back(tag.info);
}

// The pointer leads into tags_ and goes stale when BuildTag inserts a tag.
Tag* CdxIndex::Find(std::string_view name) {
  const std::string upper = EngineUpperCase(name);
  for (Tag& tag : tags_) {
    if (EngineUpperCase(tag.info.name) == upper) return &tag;
  }
  return nullptr;
}

std::unique_ptr<RowStream> CdxIndex::FileKeysOf(const Tag& tag) {
  return std::make_unique<TreeRows>(Source(), tag, [this](std::string what, int os_error) {
    return Fail(std::move(what), os_error);
  });
}

Result<std::unique_ptr<RowStream>> CdxIndex::KeysOf(const Tag& tag) {
  if (tag.loaded) return StreamBlocks(tag.keys.runs());
  if (!tag.spilled()) return FileKeysOf(tag);
  std::vector<MergeSource> sources;
  int rank = 0;
  if (tag.from_file) sources.push_back({FileKeysOf(tag), rank++});
  const std::size_t memory = kMergeMemory / tag.parts.size();
  for (const SortedKeys& part : tag.parts) sources.push_back({part.Open(memory), rank++});
  if (sources.size() == 1) return std::move(sources.front().rows);
  return MergeRows(std::move(sources), static_cast<std::size_t>(tag.info.key_length),
                   tag.info.unique);
}

Result<std::uint32_t> CdxIndex::MaxRecordOf(Tag& tag) {
  if (tag.max_record) return *tag.max_record;
  std::uint32_t max = 0;
  if (tag.loaded) {
    max = tag.keys.MaxRecord();
  } else {
    Result<std::unique_ptr<RowStream>> keys = KeysOf(tag);
    if (!keys.ok()) return keys.status();
    const auto key_length = static_cast<std::size_t>(tag.info.key_length);
    Status walked = ForEachRow(**keys, key_length + 4, [&](const std::uint8_t* row) {
      max = std::max(max, RowRecord(row, key_length));
    });
    if (!walked.ok()) return walked;
  }
  tag.max_record = max;
  return max;
}

Status CdxIndex::Load(Tag& tag) {
  if (tag.loaded) return {};
  KeyRows rows(tag.info.key_length);
  Result<std::unique_ptr<RowStream>> keys = KeysOf(tag);
  if (!keys.ok()) return keys.status();
  Status read = ForEachRow(**keys, rows.row_size(), [&](const std::uint8_t* row) {
    std::memcpy(rows.Add(0), row, rows.row_size());
  });
  if (!read.ok()) return read;
  keys->reset();
  tag.keys = KeyList(tag.info.key_length);
  tag.keys.Assign(std::move(rows));
  tag.loaded = true;
  if (tag.spilled()) {
    tag.parts.clear();
    tag.from_file = false;
  } else {
    tag.reloadable = true;
    tag.on_disk = true;
  }
  return {};
}

// The way in for methods that work on a tag's keys in memory. tag is set even when loading fails;
// use it only after an ok status.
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

Status CdxIndex::CheckRows(const Tag& tag, std::size_t key_length, bool record_zero) const {
  if (key_length != static_cast<std::size_t>(tag.info.key_length)) {
    return Fail("tag " + tag.info.name + ": keys of " + std::to_string(key_length) +
                " bytes for key length " + std::to_string(tag.info.key_length));
  }
  if (record_zero) return Fail("tag " + tag.info.name + ": record number 0");
  return {};
}

Status CdxIndex::SetKeyType(std::string_view tag_name, KeyType type) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  if (tag->info.key_type == type) return {};
  tag->info.key_type = type;
  // Keys read from the file were filled out for the old type, so they are dropped and read again
  // with the new fill. Keys built or changed here stay, as memory may hold their only copy.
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
  // The 2 stands for the zero byte that closes each expression: "UPPER(SUBJ)" without a FOR clause
  // takes 11 + 0 + 2 = 13 bytes. A zero byte inside an expression would end it early, hence the
  // two searches.
  const std::size_t pool = info.key_expression.size() + info.for_expression.size() + 2;
  if (pool > kPoolSize || info.key_expression.find('\0') != std::string::npos ||
      info.for_expression.find('\0') != std::string::npos) {
    return Fail("tag " + name + ": expressions do not fit the header");
  }
  return {};
}

Status CdxIndex::BuildTag(const TagInfo& info, std::vector<KeyEntry> entries) {
  if (auto status = CheckInfo(info); !status.ok()) return status;
  // probe only lends its name and key length to CheckKey. All entries are checked before the first
  // is moved, so a bad one leaves the index as it was.
  Tag probe;
  probe.info = info;
  probe.info.name = EngineUpperCase(info.name);
  KeyRows rows(info.key_length);
  for (const KeyEntry& entry : entries) {
    if (auto status = CheckKey(probe, entry); !status.ok()) return status;
  }
  for (KeyEntry& entry : entries) {
    rows.Add(entry.key, entry.record);
    // Frees the key's buffer once rows has its bytes; clear() could keep it, and a large tag would
    // then sit in memory twice.
    std::string().swap(entry.key);
  }
  return BuildTag(info, std::move(rows));
}

Status CdxIndex::BuildTag(const TagInfo& info, KeyRows rows) {
  if (auto status = CheckInfo(info); !status.ok()) return status;
  Tag probe;
  probe.info = info;
  probe.info.name = EngineUpperCase(info.name);
  bool record_zero = false;
  for (std::size_t i = 0; i < rows.size() && !record_zero; ++i) record_zero = rows.Record(i) == 0;
  if (auto status = CheckRows(probe, rows.key_length(), record_zero); !status.ok()) return status;
  SortKeyRows(rows, info.unique);
  const std::uint32_t max = HighestRecord(rows);
  return BuildTag(info, SortedKeys(std::move(rows), info.unique, max));
}

Status CdxIndex::BuildTag(const TagInfo& info, SortedKeys keys) {
  if (auto status = CheckInfo(info); !status.ok()) return status;
  Tag tag;
  tag.info = info;
  tag.info.name = EngineUpperCase(info.name);
  if (auto status = CheckRows(tag, keys.key_length(), keys.has_record_zero()); !status.ok()) {
    return status;
  }
  if (keys.unique() != info.unique) return Fail("tag " + tag.info.name + ": keys sorted for another tag");
  tag.header = HeaderFromInfo(tag.info);
  tag.max_record = keys.max_record();
  if (keys.single()) {
    tag.keys = KeyList(info.key_length);
    tag.keys.Assign(keys.TakeRows());
    tag.loaded = true;
  } else {
    tag.parts.push_back(std::move(keys));
  }
  PutTag(std::move(tag));
  return {};
}

// A tag replaced keeps its place in the file; a new one takes the place after the others.
void CdxIndex::PutTag(Tag tag) {
  if (Tag* old = Find(tag.info.name)) {
    tag.info.header_order = old->info.header_order;
    *old = std::move(tag);
  } else {
    int last = 0;
    for (const Tag& t : tags_) last = std::max(last, t.info.header_order);
    tag.info.header_order = last + 1;
    const std::string name = tag.info.name;
    const auto at = std::lower_bound(
        tags_.begin(), tags_.end(), name,
        [](const Tag& t, const std::string& n) { return NameLess(t.info.name, n); });
    tags_.insert(at, std::move(tag));
  }
  RefreshInfos();
  dirty_ = true;
}

Result<std::vector<KeyEntry>> CdxIndex::ReadTag(std::string_view tag_name) {
  Tag* tag = nullptr;
  if (auto status = FindLoaded(tag_name, tag); !status.ok()) return status;
  std::vector<KeyEntry> entries = tag->keys.ToVector();
  // The list is kept ascending whatever the tag's direction; reading is what turns a descending
  // tag round.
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
    Result<std::unique_ptr<RowStream>> keys = KeysOf(*tag);
    if (!keys.ok()) return keys.status();
    Status read = ForEachRow(**keys, rows.row_size(), [&](const std::uint8_t* row) {
      std::memcpy(rows.Add(0), row, rows.row_size());
    });
    if (!read.ok()) return read;
  }
  if (tag->info.descending) {
    KeyRows reversed(tag->info.key_length);
    for (std::size_t i = rows.size(); i-- > 0;) reversed.Add(rows.Key(i), rows.Record(i));
    rows = std::move(reversed);
  }
  return rows;
}

Result<std::unique_ptr<RowStream>> CdxIndex::TagRows(std::string_view tag_name) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  return KeysOf(*tag);
}

Status CdxIndex::RecordBeyond(const Tag& tag, std::uint32_t record,
                              std::uint32_t record_count) const {
  return Damaged(kDamagedIndex, path_ + ": tag " + tag.info.name + " names record " +
                                    std::to_string(record) + ", the table has " +
                                    std::to_string(record_count));
}

// The tree is walked whole before any entry is used, so a damaged tag is an error here and
// not halfway through a walk; its entries are kept while they fit the key memory.
Result<std::unique_ptr<TagOrder>> CdxIndex::ReadOrder(std::string_view tag_name,
                                                      std::uint32_t record_count) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  if (tag->spilled()) {
    if (Status written = Flush(false); !written.ok()) return written;
  }
  const auto key_length = static_cast<std::size_t>(tag->info.key_length);
  if (tag->loaded) {
    Result<KeyRows> rows = ReadTagRows(tag_name);
    if (!rows.ok()) return rows.status();
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const std::uint32_t record = rows->Record(i);
      if (record == 0 || record > record_count) return RecordBeyond(*tag, record, record_count);
    }
    return std::unique_ptr<TagOrder>(std::make_unique<HeldOrder>(std::move(*rows)));
  }
  auto order = std::make_unique<FileOrder>(*this, *tag);
  KeyRows held(tag->info.key_length);
  bool holding = true;
  std::optional<std::uint32_t> first_beyond, last_beyond;
  cdx::TreeLeaves walk(Source(), tag->header.root, tag->info.key_length,
                       KeyFillByte(tag->info.key_type));
  std::vector<std::uint8_t> rows;
  const std::size_t width = key_length + 4;
  while (walk.Next(rows)) {
    order->leaves.push_back(walk.leaf());
    order->starts.push_back(order->total);
    for (std::size_t at = 0; at < rows.size(); at += width) {
      const std::uint32_t record = RowRecord(rows.data() + at, key_length);
      if (record > record_count) {
        if (!first_beyond) first_beyond = record;
        last_beyond = record;
      }
    }
    order->total += rows.size() / width;
    holding = holding && order->total * width <= key_memory_;
    if (holding) {
      for (std::size_t at = 0; at < rows.size(); at += width) {
        std::memcpy(held.Add(0), rows.data() + at, width);
      }
    } else if (!held.empty()) {
      held = KeyRows(tag->info.key_length);
    }
    rows.clear();
  }
  if (!walk.problem().empty()) {
    return Fail("tag " + tag->info.name + ": " + walk.problem(), walk.os_error());
  }
  if (first_beyond) {
    return RecordBeyond(*tag, tag->info.descending ? *last_beyond : *first_beyond, record_count);
  }
  if (!holding) return std::unique_ptr<TagOrder>(std::move(order));
  if (tag->info.descending) {
    KeyRows reversed(tag->info.key_length);
    for (std::size_t i = held.size(); i-- > 0;) reversed.Add(held.Key(i), held.Record(i));
    held = std::move(reversed);
  }
  return std::unique_ptr<TagOrder>(std::make_unique<HeldOrder>(std::move(held)));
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
  if (tag->max_record) tag->max_record = std::max(*tag->max_record, entry.record);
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
  tag->max_record.reset();
  tag->reloadable = false;
  tag->on_disk = false;
  dirty_ = true;
  return {};
}

Status CdxIndex::AddKeys(std::string_view tag_name, KeyRows rows) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  bool record_zero = false;
  for (std::size_t i = 0; i < rows.size() && !record_zero; ++i) record_zero = rows.Record(i) == 0;
  if (auto status = CheckRows(*tag, rows.key_length(), record_zero); !status.ok()) return status;
  SortKeyRows(rows, tag->info.unique);
  const std::uint32_t max = HighestRecord(rows);
  return AddKeys(tag_name, SortedKeys(std::move(rows), tag->info.unique, max));
}

// Keys few enough to merge in memory with a tag held there are merged at once; anything
// else becomes one more part, the tag's present keys (held, parts, or the file's) before it.
Status CdxIndex::AddKeys(std::string_view tag_name, SortedKeys keys) {
  Tag* tag = Find(tag_name);
  if (tag == nullptr) return Fail("no tag " + EngineUpperCase(tag_name));
  if (auto status = CheckRows(*tag, keys.key_length(), keys.has_record_zero()); !status.ok()) {
    return status;
  }
  if (keys.unique() != tag->info.unique) {
    return Fail("tag " + tag->info.name + ": keys sorted for another tag");
  }
  if (keys.size() == 0) return {};
  // A unique tag may drop added rows, so its highest record is found when it is written.
  std::optional<std::uint32_t> max;
  if (!tag->info.unique) {
    Result<std::uint32_t> before = MaxRecordOf(*tag);
    if (!before.ok()) return before.status();
    max = std::max(*before, keys.max_record());
  }
  if (tag->loaded && keys.single()) {
    tag->keys.Merge(keys.TakeRows(), tag->info.unique);
  } else {
    if (tag->loaded) {
      const std::uint32_t held_max = tag->keys.MaxRecord();
      tag->parts.emplace_back(tag->keys.Take(), tag->info.unique, held_max);
      tag->loaded = false;
    } else if (!tag->spilled()) {
      tag->from_file = true;
    }
    tag->parts.push_back(std::move(keys));
  }
  tag->max_record = max;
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
// index is whole or missing (and a missing index is built afresh), never half written. A
// draft that could not take the name is read from until the next write puts a new one in
// its place.
Status CdxIndex::WriteImage(const std::vector<cdx::ImageTag>& layout) {
  if (file_ && at_name_) {
    cdx::FileCompareSink current(*file_, file_size_);
    const Result<cdx::ImageLayout> same = cdx::WriteIndexImage(layout, current, Spill());
    if (!same.ok()) return same.status();
    if (!current.status().ok()) return Fail("read error", current.status());
    if (current.same() && same->size == file_size_) {
      SetRoots(layout, *same);
      return {};
    }
  }
  const std::string draft = path_ + "~";
  OpenedFile created = fs_.Create(draft);
  if (!created.ok()) return Fail("cannot create " + draft, created.status());
  std::unique_ptr<RandomAccessFile> file = std::move(*created);
  cdx::FileWriteSink out(*file);
  const Result<cdx::ImageLayout> written = cdx::WriteIndexImage(layout, out, Spill());
  Status written_out = out.Finish();
  if (written_out.ok() && written.ok()) written_out = file->Sync();
  if (!written_out.ok() || !written.ok()) {
    file.reset();
    IgnoreResult(fs_.Delete(draft), kDraftLeftBehind);
    return written.ok() ? Fail("write failed", written_out) : written.status();
  }
  if (file_ && at_name_) {
    if (Status deleted = fs_.Delete(path_); !deleted.ok()) {
      file.reset();
      IgnoreResult(fs_.Delete(draft), kDraftLeftBehind);
      return Fail("cannot be replaced", deleted);
    }
  }
  ++writes_;
  file_ = std::move(file);
  file_size_ = written->size;
  SetRoots(layout, *written);
  at_name_ = false;
  if (Status renamed = fs_.Rename(draft, path_); !renamed.ok()) {
    return Fail("cannot take its name", renamed);
  }
  at_name_ = true;
  return {};
}

Status CdxIndex::Flush(bool sync) {
  if (dirty_) {
    std::vector<Tag*> in_file_order;
    for (Tag& tag : tags_) {
      Result<std::uint32_t> max = MaxRecordOf(tag);
      if (!max.ok()) return max.status();
      in_file_order.push_back(&tag);
    }
    std::stable_sort(in_file_order.begin(), in_file_order.end(), [](const Tag* a, const Tag* b) {
      return a->info.header_order < b->info.header_order;
    });
    std::vector<cdx::ImageTag> layout;
    for (Tag* tag : in_file_order) {
      layout.push_back({tag->info.name, tag->header, KeyFillByte(tag->info.key_type),
                        *tag->max_record, [this, tag] { return KeysOf(*tag); }, &tag->header});
    }
    if (auto status = WriteImage(layout); !status.ok()) return status;
    for (Tag& tag : tags_) {
      tag.parts.clear();
      tag.from_file = false;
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
    // Skips keys changed since the last write, which could not be read back.
    if (!tag.on_disk) continue;
    tag.keys.Clear();
    tag.loaded = false;
  }
}

}  // namespace

Result<std::unique_ptr<CompoundIndex>> CompoundIndex::Open(FileSystem& fs, std::string_view path,
                                                           OpenMode mode, std::size_t key_memory) {
  OpenedFile opened = fs.Open(path, mode);
  if (mode != OpenMode::kReadOnly && !opened.ok() &&
      (opened.status().os_error() == EACCES || opened.status().os_error() == EROFS)) {
    opened = fs.Open(path, OpenMode::kReadOnly);
  }
  if (!opened.ok()) {
    return FileFailure(kReadWriteFailed, opened.status(), path, "cannot open");
  }
  auto index =
      std::make_unique<CdxIndex>(fs, std::string(path), std::move(*opened), key_memory);
  if (auto status = index->ReadDirectory(); !status.ok()) return status;
  // A draft or a scratch file beside a whole index is what a stopped write left; it is never
  // needed again.
  const std::string draft = std::string(path) + "~";
  if (fs.Exists(draft)) IgnoreResult(fs.Delete(draft), kDraftLeftBehind);
  ScratchFile::RemoveLeftOver(fs, path);
  return std::unique_ptr<CompoundIndex>(std::move(index));
}

Result<std::unique_ptr<CompoundIndex>> CompoundIndex::Create(FileSystem& fs, std::string_view path,
                                                             std::size_t key_memory) {
  if (fs.Exists(path)) {
    if (Status deleted = fs.Delete(path); !deleted.ok()) {
      return FileFailure(kReadWriteFailed, deleted, path, "cannot be replaced");
    }
  }
  ScratchFile::RemoveLeftOver(fs, path);
  auto index = std::make_unique<CdxIndex>(fs, std::string(path), nullptr, key_memory);
  index->MarkChanged();
  if (auto status = index->Flush(false); !status.ok()) return status;
  return std::unique_ptr<CompoundIndex>(std::move(index));
}

}  // namespace dorva::xbase
