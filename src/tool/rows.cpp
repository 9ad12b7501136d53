#include "tool/rows.h"

#include <algorithm>
#include <cerrno>

#include "platform/base/byte_order.h"
#include "platform/base/string_ops.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/table_paths.h"
#include "text/message_text.h"
#include "text/text_repair.h"
#include "tool/error_line.h"
#include "tool/table_support.h"

namespace dorva::tool {

namespace {

// Record order is read this many bytes of records at a time.
constexpr std::size_t kRecordBlockBytes = 64 * 1024;

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

// The converter's repairs of a message text, made where it makes them: on a memo it reads
// whole (kMemoReadCap) whose text its buffer holds whole.
void RepairAsConverted(std::size_t stored_length, std::string& text) {
  if (stored_length > kMemoReadCap || text.size() > kTextBlockSize) return;
  TextBuffer buffer{{reinterpret_cast<std::uint8_t*>(text.data()), text.size()},
                    static_cast<std::uint16_t>(text.size()),
                    false};
  RepairMessageText(buffer);
  text.resize(buffer.length);
}

}  // namespace

bool LooksCompressed(std::span<const std::uint8_t> stored) {
  return stored.size() >= 2 && stored[0] <= 1 && stored[1] >= 4 && stored[1] <= 6;
}

codec::ExplodeEnd ExplodeMemo(std::span<const std::uint8_t> stored, codec::ExplodeWork& work,
                              std::string& text) {
  text.clear();
  codec::MemorySource source(stored);
  codec::MemorySink sink(text);
  return codec::Explode(source, sink, work);
}

const char* ExplodeFault(codec::ExplodeEnd end) {
  switch (end) {
    case codec::ExplodeEnd::kEndCode:
      return "whole";
    case codec::ExplodeEnd::kInputExhausted:
      return "the stream ends before its end code";
    case codec::ExplodeEnd::kDamaged:
      return "a copy reaches before the start of the text";
    case codec::ExplodeEnd::kBadHeader:
      return "not a compressed stream";
    case codec::ExplodeEnd::kOutputRefused:
      return "the text could not be taken";
  }
  return "damaged";
}

std::vector<std::string> DistinctNames(const std::vector<xbase::Field>& fields,
                                       const xbase::TextDecoder& decoder) {
  std::vector<std::string> names;
  for (const xbase::Field& f : fields) {
    std::string decoded;
    AppendAsUtf8(decoded, f.name, decoder);
    std::string name = decoded;
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
      name = decoded + "_" + std::to_string(n);
    }
    names.push_back(name);
  }
  return names;
}

int TableRows::FindField(std::string_view name) const {
  auto ascii_upper = [](std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  };
  const std::string wanted = ascii_upper(name);
  for (std::size_t i = 0; i < field_names_.size(); ++i) {
    if (ascii_upper(field_names_[i]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

Result<std::unique_ptr<TableRows>> TableRows::Open(FileSystem& fs, std::string_view command,
                                                   std::string_view table,
                                                   const RowOptions& options) {
  std::unique_ptr<TableRows> rows(new TableRows(fs));
  rows->command_ = std::string(command);
  rows->deleted_ = options.deleted || options.record_marks;
  rows->raw_memos_ = options.raw_memos;
  const Result<std::string> path = TablePath(fs, table);
  if (!path.ok()) return path.status();
  auto opened = xbase::TableReader::Open(fs, *path);
  if (!opened.ok()) return opened.status();
  rows->reader_ = std::move(*opened);
  auto decoder = OpenDecoder(options.encoding, rows->table());
  if (!decoder.ok()) return decoder.status();
  rows->decoder_ = std::move(*decoder);
  rows->default_code_page_ = options.encoding.empty();
  rows->utf8_memos_ = options.utf8_memos;
  if (!options.repaired_memo.empty()) {
    rows->repaired_field_ = rows->table().FindField(options.repaired_memo);
  }
  rows->field_names_ = DistinctNames(rows->table().fields(), *rows->decoder_);
  rows->name_ = BaseName(rows->table().path());
  for (const Status& fault : TableFaults(*rows->reader_)) {
    ShowError(command, fault);
    ++rows->table_faults_;
  }
  rows->all_records_ = options.all_records;
  if (options.all_records) rows->reader_->table().CountRecordsPastTheHeader();
  if (Status index = rows->OpenIndex(options); !index.ok()) return index;
  if (Status chosen = rows->Choose(options); !chosen.ok()) return chosen;
  rows->typer_ = std::make_unique<RowTyper>(*rows, *rows->reader_);
  if (!rows->typer_->ok()) return CodecMemoryShort();
  const std::size_t length = rows->table().record_length();
  rows->block_.resize(length * std::max<std::size_t>(1, kRecordBlockBytes / length));
  return rows;
}

Status TableRows::OpenIndex(const RowOptions& options) {
  const std::string& path = table().path();
  const std::optional<std::string> found = FindIndexBeside(fs_, path);
  index_lookup_ = {found.value_or(xbase::SiblingPath(path, ".CDX")), found.has_value()};
  if (!options.tag.empty() && !found) {
    return Status::OsError(ENOENT, index_lookup_.path,
                           "no structural index, so no tag " + options.tag);
  }
  if (!found || (!options.open_index && options.tag.empty())) return Status::Ok();
  auto opened = xbase::CompoundIndex::Open(fs_, *found, OpenMode::kReadOnly);
  if (!opened.ok()) return IndexFailure(*found, opened.status());
  index_ = std::move(*opened);
  TypeTags(*index_, table());
  if (options.tag.empty()) return Status::Ok();
  const std::string wanted = EngineUpperCase(options.tag);
  const std::vector<xbase::TagInfo>& tags = index_->Tags();
  if (std::none_of(tags.begin(), tags.end(), [&](const auto& t) { return t.name == wanted; })) {
    return Status::Fault(*found, "no tag " + options.tag);
  }
  auto entries = index_->ReadTagRows(wanted);
  if (!entries.ok()) return IndexFailure(*found, entries.status());
  const std::uint32_t count = table().record_count();
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::uint32_t record = entries->Record(i);
    if (record == 0 || record > count) {
      return xbase::Damaged(xbase::kDamagedIndex, *found + ": tag " + wanted + " names record " +
                                                      std::to_string(record) +
                                                      ", past the table's end");
    }
    order_.push_back(record);
  }
  by_tag_ = true;
  return Status::Ok();
}

Status TableRows::Choose(const RowOptions& options) {
  const std::vector<xbase::Field>& fields = table().fields();
  if (options.record_marks) {
    columns_.push_back({RowColumn::Role::kRecordNumber, "recno", ValueKind::kNumber});
    columns_.push_back({RowColumn::Role::kDeleted, "deleted", ValueKind::kBoolean});
  } else if (options.deleted) {
    columns_.push_back({RowColumn::Role::kDeleted, "_deleted", ValueKind::kBoolean});
  }
  const std::vector<std::string>& names = field_names_;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < fields.size() && options.fields.empty(); ++i) {
    if (reader_->layout().Shown(i)) chosen.push_back(i);
  }
  for (const std::string& name : options.fields) {
    const int named = FindField(name);
    if (named < 0 || !reader_->layout().Shown(static_cast<std::size_t>(named))) {
      return Status::Fault(table().path(), "no field " + name);
    }
    chosen.push_back(static_cast<std::size_t>(named));
  }
  // A marker for a memo that does not explode, where memos are compressed streams at all.
  const bool markers = MemosCompressed();
  for (std::size_t index : chosen) {
    const xbase::Field& f = fields[index];
    RowColumn column{RowColumn::Role::kField, names[index], FieldKind(f), static_cast<int>(index)};
    column.type = f.type;
    column.length = f.length;
    column.decimals = f.decimals;
    if (xbase::IsMemoField(f, table())) {
      const bool binary = xbase::IsBinaryMemoField(f);
      column.memo = binary ? RowColumn::Memo::kBinary : RowColumn::Memo::kText;
      column.kind = binary || raw_memos_ ? ValueKind::kBase64 : ValueKind::kText;
      column.memo_slot = static_cast<int>(memo_slots_++);
    }
    columns_.push_back(column);
    if (column.memo == RowColumn::Memo::kText && markers) {
      columns_.push_back({RowColumn::Role::kMemoDamaged, names[index] + "_damaged",
                          ValueKind::kBoolean, column.field, RowColumn::Memo::kText});
    }
  }
  return Status::Ok();
}

bool TableRows::MemosCompressed() {
  if (reader_->dbase_memo_file() || !reader_->missing_memo_path().empty()) return false;
  const std::vector<xbase::Field>& fields = table().fields();
  const std::uint32_t records = std::min(table().record_count(), kRecordsToTellMemos);
  std::vector<std::uint8_t> record(table().record_length());
  std::vector<std::uint8_t> stored;
  // Whether the record has a memo, left in `stored`; a record or memo that cannot be read
  // is said when it is read.
  auto first_memo = [&]() -> bool {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!xbase::IsMemoField(fields[i], table()) || xbase::IsBinaryMemoField(fields[i])) continue;
      if (ReadStoredMemo(static_cast<int>(i), stored).ok() && !stored.empty()) return true;
    }
    return false;
  };
  bool found = false;
  for (std::uint32_t n = 1; n <= records && !found && reader_->Read(n, record).ok(); ++n) {
    record_ = record;
    found = first_memo();
  }
  record_ = {};
  return found && LooksCompressed(stored);
}

void TableRows::Fail(const Status& error) {
  ShowError(command_, error);
  failed_ = true;
}

bool TableRows::LoadRecord() {
  const std::size_t length = table().record_length();
  if (by_tag_) {
    const std::span<std::uint8_t> one(block_.data(), length);
    if (auto read = reader_->Read(record_number_, one); !read.ok()) {
      Fail(read);
      return false;
    }
    record_ = one;
    return true;
  }
  if (block_first_ == 0 || record_number_ >= block_first_ + block_count_) {
    const std::uint32_t left = table().record_count() - record_number_ + 1;
    block_count_ = static_cast<std::uint32_t>(std::min<std::size_t>(left, block_.size() / length));
    block_first_ = record_number_;
    const std::span<std::uint8_t> records(block_.data(), block_count_ * length);
    if (auto read = reader_->ReadRecords(record_number_, records); !read.ok()) {
      Fail(read);
      return false;
    }
  }
  record_ = {block_.data() + (record_number_ - block_first_) * length, length};
  return true;
}

bool TableRows::GoTo(std::uint32_t record_number) {
  const std::span<std::uint8_t> one(block_.data(), table().record_length());
  if (auto read = reader_->Read(record_number, one); !read.ok()) {
    Fail(read);
    return false;
  }
  record_number_ = record_number;
  record_ = one;
  block_first_ = 0;
  return true;
}

void TableRows::Walk(std::size_t count, std::vector<std::uint32_t>& numbers) {
  numbers.clear();
  if (by_tag_) {
    const std::size_t left = order_.size() - position_;
    const std::size_t taken = std::min(count, left);
    numbers.assign(order_.begin() + static_cast<std::ptrdiff_t>(position_),
                   order_.begin() + static_cast<std::ptrdiff_t>(position_ + taken));
    position_ += taken;
    return;
  }
  const std::uint32_t records = table().record_count();
  while (numbers.size() < count && record_number_ < records) numbers.push_back(++record_number_);
}

bool TableRows::Advance() {
  while (!failed_) {
    if (by_tag_) {
      if (position_ >= order_.size()) return false;
      record_number_ = order_[position_++];
    } else {
      if (record_number_ >= table().record_count()) return false;
      ++record_number_;
    }
    if (!LoadRecord()) return false;
    if (deleted_ || !deleted()) return true;
  }
  return false;
}

Result<std::uint32_t> TableRows::MemoBlock(int index) const {
  return MemoBlock(index, record_, record_number_);
}

Result<std::uint32_t> TableRows::MemoBlock(int index, std::span<const std::uint8_t> record,
                                           std::uint32_t record_number) const {
  const xbase::Field& f = table().fields()[static_cast<std::size_t>(index)];
  if (reader_->layout().IsNull(static_cast<std::size_t>(index), record)) return 0u;
  const std::span<const std::uint8_t> stored =
      record.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  if (f.length == 4) return Le32(stored.data());  // Visual FoxPro: the block as a 32-bit number
  const std::optional<std::uint32_t> parsed =
      xbase::ParseMemoReference({reinterpret_cast<const char*>(stored.data()), stored.size()});
  if (!parsed) {
    return xbase::Damaged(xbase::kDamagedTable, table().path() + ": record " +
                                                    std::to_string(record_number) + ": " + f.name +
                                                    " holds no memo reference");
  }
  return *parsed;
}

Status TableRows::ReadStoredMemo(int index, std::vector<std::uint8_t>& out) {
  out.clear();
  const Result<std::uint32_t> block = MemoBlock(index);
  return block.ok() ? reader_->ReadMemo(*block, out) : block.status();
}

void TableRows::Capture(RawRow& raw) const {
  raw.record_number = record_number_;
  raw.record.assign(record_.begin(), record_.end());
}

Result<std::unique_ptr<xbase::TableReader>> TableRows::OpenReader() const {
  auto opened = xbase::TableReader::Open(fs_, table().path());
  if (opened.ok() && all_records_) (*opened)->table().CountRecordsPastTheHeader();
  return opened;
}

bool TableRows::Next(std::vector<TypedValue>& row) {
  if (!Advance()) return false;
  Capture(raw_);
  warnings_.clear();
  typer_->Type(raw_, row, warnings_);
  for (const Status& warning : warnings_) ShowError(command_, warning);
  faults_ += warnings_.size();
  return true;
}

RowTyper::RowTyper(const TableRows& rows, xbase::TableReader& reader)
    : rows_(rows),
      reader_(reader),
      decoder_(xbase::TextDecoder::ForCodePage(rows.decoder().name())),
      codec_(codec::ReserveExplodeWork()) {}

Status RowTyper::Warning(const RawRow& raw, const RowColumn& column,
                         const std::string& what) const {
  return Status::Fault(rows_.table().path(), "record " + std::to_string(raw.record_number) + " " +
                                                 column.name + ": " + what);
}

void RowTyper::MemoValue(const RowColumn& column, const RawRow& raw, TypedValue& value,
                         TypedValue* marker, std::vector<Status>& warnings) {
  value.kind = ValueKind::kNull;  // its text keeps its room for the next memo
  value.text.clear();
  value.cp866 = false;
  if (marker) *marker = {ValueKind::kBoolean, "false"};
  const auto slot = static_cast<std::size_t>(column.memo_slot);
  if (!raw.memo_errors[slot].empty()) {
    if (marker) marker->text = "true";
    warnings.push_back(
        Warning(raw, column, "memo cannot be read, given as null (" + raw.memo_errors[slot] + ")"));
    return;
  }
  if (!raw.memo_present[slot]) return;
  const std::span<const std::uint8_t> stored(raw.memos[slot]);
  if (rows_.raw_memos() || column.memo == RowColumn::Memo::kBinary) {
    value.kind = ValueKind::kBase64;
    AppendBase64(value.text, stored);
    return;
  }
  const std::string_view as_text(reinterpret_cast<const char*>(stored.data()), stored.size());
  const bool compressed = !rows_.reader().dbase_memo_file() && LooksCompressed(stored);
  codec::ExplodeEnd end = codec::ExplodeEnd::kEndCode;
  if (compressed) {
    end = ExplodeMemo(stored, *codec_, exploded_);
    if (end == codec::ExplodeEnd::kEndCode && column.field == rows_.repaired_field()) {
      RepairAsConverted(stored.size(), exploded_);
    }
  } else {
    exploded_.assign(as_text);
  }
  const xbase::TextDecoder& decoder = *decoder_;
  if (end == codec::ExplodeEnd::kEndCode) {
    value.kind = ValueKind::kText;
    if (decoder.is_cp866() && !rows_.utf8_memos()) {
      value.cp866 = true;
      value.text.swap(exploded_);
    } else {
      AppendAsUtf8(value.text, exploded_, decoder);
    }
    return;
  }
  value.kind = ValueKind::kBase64;
  AppendBase64(value.text, stored);
  if (marker) marker->text = "true";
  warnings.push_back(Warning(raw, column,
                             std::string("memo does not explode (") + ExplodeFault(end) +
                                 "), given as its stored bytes in base64"));
}

std::size_t RowTyper::ReadRecords(std::span<const std::uint32_t> numbers, std::vector<RawRow>& raw,
                                  Status& failure) {
  const std::size_t length = rows_.table().record_length();
  const std::size_t per_block = rows_.by_tag() ? 1 : rows_.block_records();
  std::size_t count = 0;
  for (std::size_t i = 0; i < numbers.size();) {
    // The records up to the end of the walk's block, which starts at a multiple of it.
    const std::uint32_t first = numbers[i];
    const std::size_t block_end = per_block - (first - 1) % per_block;
    std::size_t run = 1;
    while (run < block_end && i + run < numbers.size() && numbers[i + run] == first + run) ++run;
    records_.resize(run * length);
    const Status read =
        rows_.by_tag() ? reader_.Read(first, records_) : reader_.ReadRecords(first, records_);
    if (!read.ok()) {
      failure = read;
      return count;
    }
    for (std::size_t k = 0; k < run; ++k) {
      const std::uint8_t* record = records_.data() + k * length;
      if (record[0] == '*' && !rows_.shows_deleted()) continue;
      if (count == raw.size()) raw.emplace_back();
      raw[count].record_number = first + static_cast<std::uint32_t>(k);
      raw[count++].record.assign(record, record + length);
    }
    i += run;
  }
  return count;
}

void RowTyper::ReadMemos(RawRow& raw) {
  const std::size_t slots = rows_.memo_slots();
  raw.memos.resize(slots);
  raw.memo_errors.resize(slots);
  raw.memo_present.resize(slots);
  for (const RowColumn& column : rows_.columns()) {
    if (column.memo_slot < 0) continue;
    const auto slot = static_cast<std::size_t>(column.memo_slot);
    raw.memos[slot].clear();
    // With the memo file missing every memo is none (warned of once, at the opening).
    const Result<std::uint32_t> block =
        rows_.reader().missing_memo_path().empty()
            ? rows_.MemoBlock(column.field, raw.record, raw.record_number)
            : Result<std::uint32_t>(0u);
    const bool present = block.ok() && *block != 0;
    const Status read = !present ? block.status() : reader_.ReadMemo(*block, raw.memos[slot]);
    raw.memo_errors[slot] = ErrorText(read);
    if (!read.ok() && raw.memo_errors[slot].empty()) raw.memo_errors[slot] = "cannot be read";
    raw.memo_present[slot] = present;
  }
}

void RowTyper::Type(RawRow& raw, std::vector<TypedValue>& row, std::vector<Status>& warnings) {
  ReadMemos(raw);
  const std::vector<RowColumn>& columns = rows_.columns();
  row.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const RowColumn& column = columns[i];
    TypedValue& value = row[i];
    switch (column.role) {
      case RowColumn::Role::kRecordNumber:
        value = {ValueKind::kNumber, std::to_string(raw.record_number)};
        break;
      case RowColumn::Role::kDeleted:
        value = {ValueKind::kBoolean, raw.record[0] == '*' ? "true" : "false"};
        break;
      case RowColumn::Role::kMemoDamaged:
        break;  // set with its memo, the column before
      case RowColumn::Role::kField: {
        if (column.memo != RowColumn::Memo::kNone) {
          MemoValue(column, raw, value,
                    i + 1 < columns.size() && columns[i + 1].role == RowColumn::Role::kMemoDamaged
                        ? &row[i + 1]
                        : nullptr,
                    warnings);
          break;
        }
        std::string problem;
        SetRecordFieldValue(rows_.table(), rows_.reader().layout(),
                            static_cast<std::size_t>(column.field), raw.record, *decoder_, problem,
                            value);
        if (!problem.empty()) warnings.push_back(Warning(raw, column, problem + ", given as null"));
      }
    }
  }
}

}  // namespace dorva::tool
