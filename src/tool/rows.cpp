#include "tool/rows.h"

#include <algorithm>
#include <cstdio>

#include "tool/table_support.h"
#include "platform/base/byte_order.h"
#include "platform/base/string_ops.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/table_paths.h"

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

}  // namespace

bool LooksCompressed(std::span<const std::uint8_t> stored) {
  return stored.size() >= 2 && stored[0] <= 1 && stored[1] >= 4 && stored[1] <= 6;
}

codec::ExplodeEnd ExplodeMemo(std::span<const std::uint8_t> stored, codec::CodecWorkArea& work,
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

std::vector<std::string> DistinctNames(const std::vector<xbase::Field>& fields) {
  std::vector<std::string> names;
  for (const xbase::Field& f : fields) {
    std::string name = f.name;
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
      name = f.name + "_" + std::to_string(n);
    }
    names.push_back(name);
  }
  return names;
}

std::unique_ptr<TableRows> TableRows::Open(std::string_view command, std::string_view table,
                                           const RowOptions& options, int& status) {
  std::unique_ptr<TableRows> rows(new TableRows());
  rows->command_ = std::string(command);
  rows->deleted_ = options.deleted || options.record_marks;
  rows->raw_memos_ = options.raw_memos;
  status = kToolFileError;
  const std::string path = xbase::WithDefaultExtension(table, ".DBF");
  auto opened = xbase::TableReader::Open(rows->fs_, path);
  if (!opened.ok()) {
    ShowError(command, opened.status());
    return nullptr;
  }
  rows->reader_ = std::move(*opened);
  rows->decoder_ = OpenDecoder(command, options.encoding, rows->table());
  if (!rows->decoder_) {
    status = kToolFault;
    return nullptr;
  }
  rows->default_code_page_ = options.encoding.empty();
  rows->name_ = BaseName(rows->table().path());
  if (!rows->OpenIndex(options, status)) return nullptr;
  std::string unknown;
  if (!rows->Choose(options, unknown)) {
    std::fprintf(stderr, "dorva-tool %s: %s: no field %s\n", rows->command_.c_str(),
                 rows->table().path().c_str(), unknown.c_str());
    status = kToolFault;
    return nullptr;
  }
  rows->typer_ = std::make_unique<RowTyper>(*rows);
  if (!rows->typer_->ok()) {
    std::fprintf(stderr, "dorva-tool %s: not enough memory for the codec\n",
                 rows->command_.c_str());
    return nullptr;
  }
  const std::size_t length = rows->table().record_length();
  rows->block_.resize(length * std::max<std::size_t>(1, kRecordBlockBytes / length));
  status = kToolOk;
  return rows;
}

bool TableRows::OpenIndex(const RowOptions& options, int& status) {
  const std::string& path = table().path();
  const std::optional<std::string> found = FindIndexBeside(fs_, path);
  index_lookup_ = {found.value_or(xbase::SiblingPath(path, ".CDX")), found.has_value()};
  if (!options.tag.empty() && !found) {
    std::fprintf(stderr, "dorva-tool %s: %s: no structural index, so no tag %s\n", command_.c_str(),
                 index_lookup_.path.c_str(), options.tag.c_str());
    return false;
  }
  if (!found || (!options.open_index && options.tag.empty())) return true;
  auto opened = xbase::CompoundIndex::Open(fs_, *found, OpenMode::kReadOnly);
  if (!opened.ok()) {
    ShowReason(command_, IndexErrorReason(*found, opened.status()));
    return false;
  }
  index_ = std::move(*opened);
  TypeTags(*index_, table());
  if (options.tag.empty()) return true;
  const std::string wanted = EngineUpperCase(options.tag);
  const std::vector<xbase::TagInfo>& tags = index_->Tags();
  if (std::none_of(tags.begin(), tags.end(), [&](const auto& t) { return t.name == wanted; })) {
    std::fprintf(stderr, "dorva-tool %s: %s: no tag %s\n", command_.c_str(), found->c_str(),
                 options.tag.c_str());
    status = kToolFault;
    return false;
  }
  auto entries = index_->ReadTagRows(wanted);
  if (!entries.ok()) {
    ShowReason(command_, IndexErrorReason(*found, entries.status()));
    return false;
  }
  const std::uint32_t count = table().record_count();
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::uint32_t record = entries->Record(i);
    if (record == 0 || record > count) {
      ShowReason(command_, *found + ": tag " + wanted + " names record " + std::to_string(record) +
                               ", past the table's end");
      return false;
    }
    order_.push_back(record);
  }
  by_tag_ = true;
  return true;
}

bool TableRows::Choose(const RowOptions& options, std::string& unknown) {
  const std::vector<xbase::Field>& fields = table().fields();
  if (options.record_marks) {
    columns_.push_back({RowColumn::Role::kRecordNumber, "recno", ValueKind::kNumber});
    columns_.push_back({RowColumn::Role::kDeleted, "deleted", ValueKind::kBoolean});
  } else if (options.deleted) {
    columns_.push_back({RowColumn::Role::kDeleted, "_deleted", ValueKind::kBoolean});
  }
  const std::vector<std::string> names = DistinctNames(fields);
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < fields.size() && options.fields.empty(); ++i) {
    if (reader_->layout().Shown(i)) chosen.push_back(i);
  }
  for (const std::string& name : options.fields) {
    const auto named = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
      return EngineUpperCase(n) == EngineUpperCase(name);
    });
    if (named == names.end() || !reader_->layout().Shown(named - names.begin())) {
      unknown = name;
      return false;
    }
    chosen.push_back(static_cast<std::size_t>(named - names.begin()));
  }
  for (std::size_t index : chosen) {
    const xbase::Field& f = fields[index];
    RowColumn column{RowColumn::Role::kField, names[index], FieldKind(f), static_cast<int>(index)};
    if (xbase::IsMemoField(f, table())) {
      const bool binary = xbase::IsBinaryMemoField(f);
      column.memo = binary ? RowColumn::Memo::kBinary : RowColumn::Memo::kText;
      column.kind = binary || raw_memos_ ? ValueKind::kBase64 : ValueKind::kText;
      column.memo_slot = static_cast<int>(memo_slots_++);
    }
    columns_.push_back(column);
    if (column.memo == RowColumn::Memo::kText) {
      columns_.push_back({RowColumn::Role::kMemoDamaged, names[index] + "_damaged",
                          ValueKind::kBoolean, column.field, RowColumn::Memo::kText});
    }
  }
  return true;
}

void TableRows::Fail(const std::string& reason) {
  ShowReason(command_, reason);
  failed_ = true;
}

bool TableRows::LoadRecord() {
  const std::size_t length = table().record_length();
  if (by_tag_) {
    const std::span<std::uint8_t> one(block_.data(), length);
    if (auto read = reader_->Read(record_number_, one); !read.ok()) {
      Fail(ErrorReason(read));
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
      Fail(ErrorReason(read));
      return false;
    }
  }
  record_ = {block_.data() + (record_number_ - block_first_) * length, length};
  return true;
}

bool TableRows::GoTo(std::uint32_t record_number) {
  const std::span<std::uint8_t> one(block_.data(), table().record_length());
  if (auto read = reader_->Read(record_number, one); !read.ok()) {
    Fail(ErrorReason(read));
    return false;
  }
  record_number_ = record_number;
  record_ = one;
  block_first_ = 0;
  return true;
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

bool TableRows::MemoBlock(int index, std::uint32_t& block, std::string& error) const {
  const xbase::Field& f = table().fields()[static_cast<std::size_t>(index)];
  block = 0;
  if (reader_->layout().IsNull(static_cast<std::size_t>(index), record_)) return true;
  const std::span<const std::uint8_t> stored =
      record_.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  if (f.length == 4) {  // Visual FoxPro: the block as a 32-bit number
    block = Le32(stored.data());
    return true;
  }
  const std::optional<std::uint32_t> parsed =
      xbase::ParseMemoReference({reinterpret_cast<const char*>(stored.data()), stored.size()});
  if (!parsed) {
    error = table().path() + ": record " + std::to_string(record_number_) + ": " + f.name +
            " holds no memo reference";
    return false;
  }
  block = *parsed;
  return true;
}

bool TableRows::ReadStoredMemo(int index, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  std::uint32_t block = 0;
  return MemoBlock(index, block, error) && ReadMemoAt(block, out, error);
}

bool TableRows::ReadMemoAt(std::uint32_t block, std::vector<std::uint8_t>& out,
                           std::string& error) {
  if (auto read = reader_->ReadMemo(block, out); !read.ok()) {
    error = ErrorReason(read);
    return false;
  }
  return true;
}

void TableRows::Capture(RawRow& raw) {
  raw.record_number = record_number_;
  raw.record.assign(record_.begin(), record_.end());
  raw.memos.resize(memo_slots_);
  raw.memo_errors.resize(memo_slots_);
  raw.memo_present.resize(memo_slots_);
  for (const RowColumn& column : columns_) {
    if (column.memo_slot < 0) continue;
    const auto slot = static_cast<std::size_t>(column.memo_slot);
    std::string& error = raw.memo_errors[slot];
    error.clear();
    raw.memos[slot].clear();
    std::uint32_t block = 0;
    const bool read = MemoBlock(column.field, block, error) &&
                      (block == 0 || ReadMemoAt(block, raw.memos[slot], error));
    if (!read && error.empty()) error = "cannot be read";
    raw.memo_present[slot] = block != 0;
  }
}

bool TableRows::Next(std::vector<TypedValue>& row) {
  if (!Advance()) return false;
  Capture(raw_);
  warnings_.clear();
  typer_->Type(raw_, row, warnings_);
  for (const std::string& line : warnings_) std::fputs(line.c_str(), stderr);
  faults_ += warnings_.size();
  return true;
}

RowTyper::RowTyper(const TableRows& rows)
    : rows_(rows),
      decoder_(xbase::TextDecoder::ForCodePage(rows.decoder().name())),
      codec_(codec::ReserveCodecWorkArea()) {}

std::string RowTyper::Warning(const RawRow& raw, const RowColumn& column,
                              const std::string& what) const {
  return "dorva-tool " + rows_.command() + ": " + rows_.table().path() + ": record " +
         std::to_string(raw.record_number) + " " + column.name + ": " + what + "\n";
}

void RowTyper::MemoValue(const RowColumn& column, const RawRow& raw, TypedValue& value,
                         TypedValue* marker, std::vector<std::string>& warnings) {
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
  } else {
    exploded_.assign(as_text);
  }
  const xbase::TextDecoder& decoder = *decoder_;
  if (end == codec::ExplodeEnd::kEndCode) {
    value.kind = ValueKind::kText;
    if (decoder.is_cp866()) {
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

void RowTyper::Type(const RawRow& raw, std::vector<TypedValue>& row,
                    std::vector<std::string>& warnings) {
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
                    column.memo == RowColumn::Memo::kText ? &row[i + 1] : nullptr, warnings);
          break;
        }
        std::string problem;
        value = RecordFieldValue(rows_.table(), rows_.reader().layout(),
                                 static_cast<std::size_t>(column.field), raw.record, *decoder_,
                                 problem);
        if (!problem.empty()) warnings.push_back(Warning(raw, column, problem + ", given as null"));
      }
    }
  }
}

}  // namespace dorva::tool
