// The tags side of a work area: opening and building compound indexes, choosing the
// controlling tag, and putting the keys of changed records into every tag.
#include <algorithm>

#include "platform/base/string_ops.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/work_area.h"

namespace dorva::xbase {

namespace {

// From this many queued keys on, a tag is rebuilt rather than given its keys one by one.
constexpr std::size_t kBulkKeyCount = 1024;

}  // namespace

Status WorkArea::CheckTagsKeepable() const {
  if (!index_) return Status::Ok();
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    if (tags_[i].key) continue;
    const TagInfo& tag = index_->Tags()[i];
    return Status::Engine(kCannotKeepIndex, 0,
                               index_path_ + ": tag " + tag.name + " (" + tag.key_expression +
                                   ") cannot be kept current");
  }
  return Status::Ok();
}

void WorkArea::QueueRecordKeys() {
  if (!keys_pending_) return;
  keys_pending_ = false;
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    EvaluateKeyInto(*tags_[i].key, table_->fields(), stored_, queued_[i].Add(record_number_));
  }
}

// Puts the queued keys into the tags: one by one when they are few, else all at once, which
// costs a sort and a merge instead of a search and a shift for every key.
Status WorkArea::ApplyQueuedKeys() {
  QueueRecordKeys();
  for (std::size_t i = 0; i < queued_.size(); ++i) {
    if (queued_[i].size() == 0) continue;
    if (static_cast<int>(i) + 1 == order_) DropOrder();
    const TagInfo tag = index_->Tags()[i];
    const bool many = queued_[i].size() >= kBulkKeyCount;
    if (many) TellProgress(IndexWork::kSortingKeys, tag.name, 0, 0);
    Result<SortedKeys> keys = queued_[i].Finish();
    if (!keys.ok()) return keys.status();
    if (many || !keys->single()) {
      Status added = index_->AddKeys(tag.name, std::move(*keys));
      if (!added.ok()) return added;
      continue;
    }
    const KeyRows rows = keys->TakeRows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      Status inserted = index_->Insert(tag.name, {std::string(rows.Key(k)), rows.Record(k)});
      if (!inserted.ok()) return inserted;
    }
  }
  return Status::Ok();
}

void WorkArea::TellProgress(IndexWork work, std::string_view tag, std::uint32_t done,
                            std::uint32_t total) const {
  if (settings_.index_progress) settings_.index_progress(work, EngineUpperCase(tag), done, total);
}

Status WorkArea::UpdateIndex() { return ApplyQueuedKeys(); }

int WorkArea::FindTag(std::string_view name) const {
  if (!index_) return -1;
  const std::string wanted = EngineUpperCase(name);
  const auto& tags = index_->Tags();
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (EngineUpperCase(tags[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

void WorkArea::ReadTagKeys() {
  tags_.clear();
  for (const TagInfo& info : index_->Tags()) {
    std::optional<KeyExpression> key = ParseKeyExpression(info.key_expression, table_->fields());
    // The file does not say whether a tag's keys are numbers; its expression does.
    if (key && key->type == KeyType::kNumeric) {
      IgnoreResult(index_->SetKeyType(info.name, KeyType::kNumeric),
                   "the tag is one of the index's own, so telling its type cannot fail");
    }
    const bool keepable =
        key && info.for_expression.empty() && !info.unique && key->length == info.key_length;
    tags_.push_back({keepable ? key : std::nullopt});
  }
  // The keys waiting for each tag share the key memory.
  queued_.clear();
  const std::size_t memory = settings_.key_memory / std::max<std::size_t>(1, tags_.size());
  for (const Tag& tag : tags_) {
    queued_.push_back(index_->Sorter(tag.key ? tag.key->length : 1, false, memory));
  }
  order_ = 0;
  DropOrder();
}

Status WorkArea::OpenIndex(std::string_view path, bool create_when_missing) {
  const bool create = create_when_missing && !fs_.Exists(path);
  Result<std::unique_ptr<CompoundIndex>> opened =
      create ? CompoundIndex::Create(fs_, path, settings_.key_memory)
             : CompoundIndex::Open(fs_, path, mode_, settings_.key_memory);
  if (!opened.ok()) {
    // A damaged index reports itself; a file that cannot be had is named as the engine does.
    if (opened.status().os_error() == 0) return opened.status();
    return FileFailure(create ? kCannotCreate : kCannotOpen, opened.status(), path);
  }
  index_ = std::move(*opened);
  index_path_ = std::string(path);
  ReadTagKeys();
  return Status::Ok();
}

void WorkArea::CloseIndex() {
  index_.reset();
  index_path_.clear();
  tags_.clear();
  queued_.clear();
  keys_pending_ = false;
  order_ = 0;
  DropOrder();
}

Status WorkArea::IndexOn(std::string_view index_file, const TagSpec& tag) {
  const std::string_view key_expression = tag.key;
  const std::string_view filter = tag.filter;
  if (tag.name.empty()) return Status::Engine(kTagFieldEmpty, 0, "Tag Field is Empty");
  const std::string path = WithDefaultExtension(index_file, ".CDX");
  if (auto missing = MissingKeyField(key_expression, table_->fields())) {
    return FieldError(kNoSuchField, *missing);
  }
  std::optional<KeyExpression> key = ParseKeyExpression(key_expression, table_->fields());
  if (!key || !filter.empty()) {
    return Status::Engine(kCannotKeepIndex, 0,
                               path + ": " + std::string(filter.empty() ? key_expression : filter) +
                                   " cannot be evaluated");
  }
  if (Status applied = ApplyQueuedKeys(); !applied.ok()) return applied;
  if (!index_ || index_path_ != path) {
    if (index_) {
      Status done = index_->Flush(false);
      if (!done.ok()) return done;
    }
    CloseIndex();
    Status opened = OpenIndex(path, true);
    if (!opened.ok()) return opened;
  }
  // The order being walked is not needed while the keys are read, nor after.
  DropOrder();
  const bool unique = tag.uniqueness == KeyUniqueness::kFirstOfEachKey;
  KeySorter rows = index_->Sorter(key->length, unique, settings_.key_memory);
  TellProgress(IndexWork::kReadingRecords, tag.name, 0, table_->record_count());
  if (Status read = ReadTableKeys(*table_, *key, rows); !read.ok()) return read;
  TellProgress(IndexWork::kSortingKeys, tag.name, 0, 0);
  Result<SortedKeys> sorted = rows.Finish();
  if (!sorted.ok()) return sorted.status();
  TagInfo info;
  info.name = EngineUpperCase(tag.name);
  info.key_expression = std::string(key_expression);
  info.key_length = key->length;
  info.key_type = key->type;
  info.unique = unique;
  info.descending = tag.order == KeyOrder::kDescending;
  Status built = index_->BuildTag(info, std::move(*sorted));
  if (!built.ok()) return built;
  // The new tag goes to disk at once, so that no tag needs to keep its keys in memory.
  Status written = index_->Flush(false);
  if (!written.ok()) return written;
  ReadTagKeys();
  order_ = FindTag(info.name) + 1;
  // Positioning at the top takes the new tag's keys over; the other tags' keys are freed.
  Status top = GoTop();
  index_->ReleaseKeys();
  return top;
}

Status WorkArea::SetIndex(std::string_view index_file, std::string_view tag) {
  const std::string path = WithDefaultExtension(index_file, ".CDX");
  if (Status applied = ApplyQueuedKeys(); !applied.ok()) return applied;
  if (index_) {
    Status done = index_->Flush(false);
    if (!done.ok()) return done;
  }
  CloseIndex();
  Status opened = OpenIndex(path, false);
  if (!opened.ok()) return opened;
  order_ = FindTag(tag) + 1;
  return GoTop();
}

Status WorkArea::SetOrder(int tag_number) {
  const int tags = index_ ? static_cast<int>(index_->Tags().size()) : 0;
  order_ = tag_number >= 1 && tag_number <= tags ? tag_number : 0;
  DropOrder();  // a new order is read when it is first walked
  return Status::Ok();
}

Status WorkArea::SetTagTo(std::string_view tag) {
  return SetOrder(tag.empty() ? 0 : FindTag(tag) + 1);
}

}  // namespace dorva::xbase
