#include "platform/xbase/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/base/string_ops.h"

namespace dorva::xbase {

namespace {

constexpr std::size_t kMemoReferenceWidth = 10;

// The first of the ascending entries that is not below `row` (a key and record, as rows
// hold).
Result<std::size_t> LowerBound(TagOrder& entries, const std::vector<std::uint8_t>& row) {
  std::size_t low = 0, high = entries.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    Result<const std::uint8_t*> at = entries.Row(mid);
    if (!at.ok()) return at.status();
    if (std::memcmp(*at, row.data(), row.size()) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

std::string_view FieldBytes(const Field& field, std::span<const std::uint8_t> record) {
  return {reinterpret_cast<const char*>(record.data()) + field.offset,
          static_cast<std::size_t>(field.length)};
}

}  // namespace

WorkArea::WorkArea(std::string alias, std::unique_ptr<DbfFile> table,
                   std::unique_ptr<MemoFile> memo, FileSystem& fs, const AreaSettings& settings,
                   OpenMode mode)
    : alias_(std::move(alias)),
      table_(std::move(table)),
      memo_(std::move(memo)),
      fs_(fs),
      settings_(settings),
      mode_(mode),
      buffer_(table_->record_length(), ' '),
      stored_(buffer_) {
  MoveToEnd();
}

// Positioning.

void WorkArea::MoveToEnd() {
  eof_ = true;
  record_number_ = table_->record_count() + 1;
  std::fill(buffer_.begin(), buffer_.end(), ' ');
  stored_ = buffer_;
  if (order_loaded_) {
    order_position_ = order_entries_->size();
  } else {
    order_position_.reset();
  }
}

Status WorkArea::Load(std::uint32_t record_number) {
  Status read = table_->Read(record_number, stored_);
  if (!read.ok()) return read;
  buffer_ = stored_;
  record_number_ = record_number;
  eof_ = false;
  return Status::Ok();
}

Status WorkArea::ReadVisible(std::uint32_t record_number, bool& visible) {
  Status read = Load(record_number);
  visible = read.ok() && !(settings_.hide_deleted && Deleted());
  return read;
}

Status WorkArea::LoadOrder() {
  if (Status applied = ApplyQueuedKeys(); !applied.ok()) return applied;
  if (order_loaded_) return Status::Ok();
  DropOrder();
  const TagInfo& tag = index_->Tags()[static_cast<std::size_t>(order_ - 1)];
  Result<std::unique_ptr<TagOrder>> entries = index_->ReadOrder(tag.name, table_->record_count());
  if (!entries.ok()) return entries.status();
  order_entries_ = std::move(*entries);
  order_loaded_ = true;
  order_position_.reset();
  return Status::Ok();
}

void WorkArea::DropOrder() {
  order_entries_.reset();
  order_loaded_ = false;
  order_position_.reset();
}

Result<std::uint32_t> WorkArea::OrderRecord(std::size_t at) {
  Result<const std::uint8_t*> row = order_entries_->Row(at);
  if (!row.ok()) return row.status();
  return RowRecord(*row, order_entries_->key_length());
}

// The position of the current record among the controlling tag's entries: found by its key
// when the tag is ascending and its key can be evaluated, else by a walk over the entries.
Status WorkArea::FindOrderPosition() {
  Status loaded = LoadOrder();
  if (!loaded.ok()) return loaded;
  if (order_position_) return Status::Ok();
  const std::size_t count = order_entries_->size();
  if (eof_) {
    order_position_ = count;
    return Status::Ok();
  }
  const std::size_t tag = static_cast<std::size_t>(order_ - 1);
  if (tags_[tag].key && !index_->Tags()[tag].descending) {
    std::vector<std::uint8_t> wanted(order_entries_->key_length() + 4);
    EvaluateKeyInto(*tags_[tag].key, table_->fields(), stored_, wanted.data());
    PutRowRecord(wanted.data(), order_entries_->key_length(), record_number_);
    const Result<std::size_t> at = LowerBound(*order_entries_, wanted);
    if (!at.ok()) return at.status();
    if (*at < count) {
      const Result<std::uint32_t> record = OrderRecord(*at);
      if (!record.ok()) return record.status();
      if (*record == record_number_) {
        order_position_ = *at;
        return Status::Ok();
      }
    }
  }
  std::size_t at = 0;
  for (; at < count; ++at) {
    const Result<std::uint32_t> record = OrderRecord(at);
    if (!record.ok()) return record.status();
    if (*record == record_number_) break;
  }
  order_position_ = at;
  return Status::Ok();
}

// Moves to the next visible record at or after (step 1) or at or before (step -1) the given
// start, in the controlling order.
Status WorkArea::MoveInOrder(int step) {
  std::size_t at = *order_position_;
  for (;;) {
    if (at >= order_entries_->size()) break;  // past either end (the index wraps below 0)
    const Result<std::uint32_t> record = OrderRecord(at);
    if (!record.ok()) return record.status();
    bool visible = false;
    Status read = ReadVisible(*record, visible);
    if (!read.ok()) return read;
    if (visible) {
      order_position_ = at;
      return Status::Ok();
    }
    at += static_cast<std::size_t>(step);
  }
  if (step < 0) return GoTop();
  MoveToEnd();
  return Status::Ok();
}

Status WorkArea::MoveInRecords(int step) {
  std::uint32_t at = record_number_;
  while (at >= 1 && at <= table_->record_count()) {
    bool visible = false;
    Status read = ReadVisible(at, visible);
    if (!read.ok()) return read;
    if (visible) return Status::Ok();
    at += static_cast<std::uint32_t>(step);
  }
  if (step < 0) return GoTop();
  MoveToEnd();
  return Status::Ok();
}

Status WorkArea::GoTop() {
  QueueRecordKeys();
  if (order_ > 0) {
    Status loaded = LoadOrder();
    if (!loaded.ok()) return loaded;
    order_position_ = 0;
    return MoveInOrder(1);
  }
  record_number_ = 1;
  return MoveInRecords(1);
}

Status WorkArea::Skip(int count) {
  QueueRecordKeys();
  if (count == 0) return eof_ ? Status::Ok() : Load(record_number_);
  const int step = count > 0 ? 1 : -1;
  for (int done = 0; done != count; done += step) {
    if (step > 0 && eof_) break;
    if (order_ > 0) {
      Status found = FindOrderPosition();
      if (!found.ok()) return found;
      if (step < 0 && *order_position_ == 0) return GoTop();
      order_position_ = *order_position_ + static_cast<std::size_t>(step);
      Status moved = MoveInOrder(step);
      if (!moved.ok()) return moved;
    } else {
      if (step < 0 && record_number_ <= 1) return GoTop();
      record_number_ += static_cast<std::uint32_t>(step);
      Status moved = MoveInRecords(step);
      if (!moved.ok()) return moved;
    }
  }
  return Status::Ok();
}

Status WorkArea::GoTo(std::uint32_t record_number) {
  QueueRecordKeys();
  const bool same = !eof_ && record_number == record_number_;
  if (record_number == 0 || record_number > table_->record_count()) {
    MoveToEnd();
    return Status::Ok();
  }
  if (!same) order_position_.reset();
  return Load(record_number);
}

// Records and fields.

void WorkArea::BlankRecord() {
  std::fill(buffer_.begin(), buffer_.end(), ' ');
  for (const Field& field : table_->fields()) {
    if (field.type != 'N' && field.type != 'F') continue;
    std::string zero = "0";
    if (field.decimals > 0) {
      zero += '.';
      zero.append(static_cast<std::size_t>(field.decimals), '0');
    }
    if (zero.size() > static_cast<std::size_t>(field.length)) zero = "0";
    std::memcpy(&buffer_[static_cast<std::size_t>(field.offset + field.length) - zero.size()],
                zero.data(), zero.size());
  }
}

Status WorkArea::AppendRecord() {
  Status keepable = CheckTagsKeepable();
  if (!keepable.ok()) return keepable;
  QueueRecordKeys();
  buffer_[0] = ' ';
  Status appended = table_->Append(buffer_);
  if (!appended.ok()) return appended;
  record_number_ = table_->record_count();
  eof_ = false;
  stored_ = buffer_;
  keys_pending_ = !tags_.empty();
  order_position_.reset();
  return Status::Ok();
}

Status WorkArea::WriteRecord() {
  if (eof_) return Status::Ok();
  Status keepable = CheckTagsKeepable();
  if (!keepable.ok()) return keepable;
  for (std::size_t i = 0; i < tags_.size() && !keys_pending_; ++i) {
    const std::string old_key = EvaluateKey(*tags_[i].key, table_->fields(), stored_);
    std::string new_key = EvaluateKey(*tags_[i].key, table_->fields(), buffer_);
    if (old_key == new_key) continue;
    if (Status applied = ApplyQueuedKeys(); !applied.ok()) return applied;
    const std::string& name = index_->Tags()[i].name;
    Status removed = index_->Remove(name, {old_key, record_number_});
    if (!removed.ok()) return removed;
    Status inserted = index_->Insert(name, {std::move(new_key), record_number_});
    if (!inserted.ok()) return inserted;
    if (static_cast<int>(i) + 1 == order_) DropOrder();
  }
  Status written = table_->Write(record_number_, buffer_);
  if (!written.ok()) return written;
  stored_ = buffer_;
  return Status::Ok();
}

Result<std::string> WorkArea::FieldGet(std::string_view name) const {
  const int index = table_->FindField(name);
  if (index < 0) return FieldError(kNoSuchField, name);
  std::string_view bytes = FieldBytes(table_->fields()[static_cast<std::size_t>(index)], buffer_);
  return std::string(bytes.substr(0, bytes.find('\0')));
}

Status WorkArea::FieldPut(std::string_view name, std::string_view text) {
  const int index = table_->FindField(name);
  if (index < 0) return FieldError(kNoSuchField, name);
  const Field& field = table_->fields()[static_cast<std::size_t>(index)];
  const std::size_t width = static_cast<std::size_t>(field.length);
  std::string_view value = text;
  const bool numeric = field.type == 'N' || field.type == 'F';
  if (numeric) {
    // A right-aligned number arrives with its leading blanks: they are not part of it.
    value = TrimView(value);
    if (value.size() > width) {
      return Status::Engine(kValueDoesNotFit, 0, std::string(name));
    }
  }
  value = value.substr(0, width);
  std::uint8_t* start = &buffer_[static_cast<std::size_t>(field.offset)];
  std::memset(start, ' ', width);
  const bool left = field.type == 'C' || field.type == 'D' || field.type == 'L';
  if (!value.empty()) {
    std::memcpy(left ? start : start + width - value.size(), value.data(), value.size());
  }
  return Status::Ok();
}

Status WorkArea::FieldError(int code, std::string_view name) const {
  return Status::Engine(code, code == kNoSuchField ? 1298 : 1299,
                        std::string(name) + " in " + table_->path());
}

// Memos.

Result<int> WorkArea::MemoField(std::string_view name) const {
  const int index = table_->FindField(name);
  if (index < 0) return FieldError(kNoSuchField, name);
  if (table_->fields()[static_cast<std::size_t>(index)].type != 'M' || !memo_) {
    return FieldError(kNotMemoField, name);
  }
  return index;
}

Result<std::uint32_t> WorkArea::MemoBlock(int field_index) const {
  const Field& field = table_->fields()[static_cast<std::size_t>(field_index)];
  const std::optional<std::uint32_t> block = ParseMemoReference(FieldBytes(field, buffer_));
  if (!block) {
    return Damaged(kDamagedTable, table_->path() + ": record " + std::to_string(record_number_) +
                                       ": " + field.name + " holds no memo reference");
  }
  return *block;
}

Result<std::size_t> WorkArea::MemoRead(std::string_view name, std::span<std::uint8_t> out) {
  Result<std::uint32_t> block = MemoBlockOf(name);
  if (!block.ok()) return block.status();
  if (*block == 0) return std::size_t{0};
  return memo_->Read(*block, out);
}

Result<std::uint32_t> WorkArea::MemoReadInto(std::string_view name, std::vector<std::uint8_t>& room,
                                             std::size_t cap) {
  Result<std::uint32_t> block = MemoBlockOf(name);
  if (!block.ok()) return block.status();
  if (*block == 0) return 0u;
  return memo_->ReadInto(*block, room, cap);
}

Result<std::uint32_t> WorkArea::MemoBlockOf(std::string_view name) const {
  Result<int> field = MemoField(name);
  if (!field.ok()) return field.status();
  return MemoBlock(*field);
}

Result<std::uint32_t> WorkArea::MemoLength(std::string_view name) {
  Result<std::uint32_t> block = MemoBlockOf(name);
  if (!block.ok()) return block.status();
  if (*block == 0) return 0u;
  return memo_->MemoLength(*block);
}

Status WorkArea::MemoWrite(std::string_view name, std::span<const std::uint8_t> bytes) {
  Result<int> field = MemoField(name);
  if (!field.ok()) return field.status();
  std::string reference(kMemoReferenceWidth, ' ');
  if (!bytes.empty()) {
    Result<std::uint32_t> block = memo_->Write(bytes);
    if (!block.ok()) return block.status();
    const std::string digits = std::to_string(*block);
    reference.replace(kMemoReferenceWidth - digits.size(), digits.size(), digits);
  }
  const Field& f = table_->fields()[static_cast<std::size_t>(*field)];
  std::memcpy(&buffer_[static_cast<std::size_t>(f.offset)], reference.data(), reference.size());
  return Status::Ok();
}

Status WorkArea::Flush(bool sync, Date today) {
  if (Status applied = ApplyQueuedKeys(); !applied.ok()) return applied;
  Status table = table_->Flush(sync, today);
  if (!table.ok()) return table;
  if (memo_) {
    Status memo = memo_->Flush(sync);
    if (!memo.ok()) return memo;
  }
  if (index_) {
    Status index = index_->Flush(sync);
    if (!index.ok()) return index;
  }
  return Status::Ok();
}

}  // namespace dorva::xbase
