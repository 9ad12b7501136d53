#include "app/tool_rows.h"

#include <algorithm>
#include <cstdio>

#include "app/tool_table_support.h"
#include "platform/base/string_ops.h"
#include "platform/codec/codec_work_area.h"
#include "platform/xbase/table_paths.h"

namespace dorva::tool {

namespace {

class SpanSource final : public codec::ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, buffer.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class StringSink final : public codec::ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

 private:
  std::string& out_;
};

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

}  // namespace

bool ReadStoredMemo(xbase::WorkArea& area, std::string_view field, std::vector<std::uint8_t>& out,
                    bool& present, std::string& error) {
  out.clear();
  auto block = area.MemoBlockOf(field);
  if (!block.ok()) {
    error = ErrorReason(block.status());
    return false;
  }
  present = block.value() != 0;
  if (!present) return true;
  auto length = area.MemoLength(field);
  if (!length.ok()) {
    error = ErrorReason(length.status());
    return false;
  }
  out.resize(length.value());
  auto read = area.MemoRead(field, out);
  if (!read.ok()) {
    error = ErrorReason(read.status());
    return false;
  }
  out.resize(read.value());
  return true;
}

codec::ExplodeEnd ExplodeMemo(std::span<const std::uint8_t> stored, codec::CodecWorkArea& work,
                              std::string& text) {
  text.clear();
  SpanSource source(stored);
  StringSink sink(text);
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

IndexLookup FindStructuralIndex(std::string_view table) {
  const std::string path = StructuralIndexPath(table);
  PosixFileSystem fs;
  return {path, fs.Exists(path)};
}

std::unique_ptr<TableRows> TableRows::Open(std::string_view command, std::string_view table,
                                           const RowOptions& options, int& status) {
  std::unique_ptr<TableRows> rows(new TableRows());
  rows->command_ = std::string(command);
  rows->deleted_ = options.deleted || options.record_marks;
  rows->raw_memos_ = options.raw_memos;
  status = kToolFileError;
  if (auto used = rows->areas_.Use(table, "", true, OpenMode::kReadOnly); !used.ok()) {
    ShowError(command, used);
    return nullptr;
  }
  rows->area_ = rows->areas_.Current().value();
  rows->name_ = BaseName(rows->area_->table().path());
  const IndexLookup index = FindStructuralIndex(table);
  if (!options.tag.empty() && !index.exists) {
    std::fprintf(stderr, "dorva-tool %s: %s: no structural index, so no tag %s\n",
                 rows->command_.c_str(), index.path.c_str(), options.tag.c_str());
    return nullptr;
  }
  if (index.exists && (options.open_index || !options.tag.empty())) {
    if (auto opened = rows->area_->SetIndex(index.path, options.tag); !opened.ok()) {
      ShowError(command, opened);
      return nullptr;
    }
    if (!options.tag.empty() && rows->area_->order() == 0) {
      std::fprintf(stderr, "dorva-tool %s: %s: no tag %s\n", rows->command_.c_str(),
                   index.path.c_str(), options.tag.c_str());
      status = kToolFault;
      return nullptr;
    }
  }
  std::string unknown;
  if (!rows->Choose(options, unknown)) {
    std::fprintf(stderr, "dorva-tool %s: %s: no field %s\n", rows->command_.c_str(),
                 rows->area_->table().path().c_str(), unknown.c_str());
    status = kToolFault;
    return nullptr;
  }
  rows->codec_ = codec::ReserveCodecWorkArea();
  if (!rows->codec_) {
    std::fprintf(stderr, "dorva-tool %s: not enough memory for the codec\n",
                 rows->command_.c_str());
    return nullptr;
  }
  status = kToolOk;
  return rows;
}

bool TableRows::Choose(const RowOptions& options, std::string& unknown) {
  const std::vector<xbase::Field>& fields = area_->table().fields();
  if (options.record_marks) {
    columns_.push_back({RowColumn::Role::kRecordNumber, "recno", ValueKind::kNumber});
    columns_.push_back({RowColumn::Role::kDeleted, "deleted", ValueKind::kBoolean});
  } else if (options.deleted) {
    columns_.push_back({RowColumn::Role::kDeleted, "_deleted", ValueKind::kBoolean});
  }
  std::vector<int> chosen;
  if (options.fields.empty()) {
    for (std::size_t i = 0; i < fields.size(); ++i) chosen.push_back(static_cast<int>(i));
  }
  for (const std::string& name : options.fields) {
    const int index = area_->table().FindField(name);
    if (index < 0) {
      unknown = name;
      return false;
    }
    chosen.push_back(index);
  }
  for (int index : chosen) {
    const xbase::Field& f = fields[static_cast<std::size_t>(index)];
    const bool memo = f.type == 'M';
    columns_.push_back({RowColumn::Role::kField, f.name,
                        memo && raw_memos_ ? ValueKind::kBase64 : FieldKind(f), index, memo});
    if (memo) {
      columns_.push_back(
          {RowColumn::Role::kMemoDamaged, f.name + "_damaged", ValueKind::kBoolean, index, true});
    }
  }
  return true;
}

void TableRows::Warn(const std::string& field, const std::string& what) {
  ++faults_;
  std::fprintf(stderr, "dorva-tool %s: %s: record %u %s: %s\n", command_.c_str(),
               area_->table().path().c_str(), area_->RecordNumber(), field.c_str(), what.c_str());
}

void TableRows::MemoValue(const RowColumn& column, TypedValue& value, TypedValue& marker) {
  value.kind = ValueKind::kNull;  // its text keeps its room for the next memo
  value.text.clear();
  value.cp866 = false;
  marker = {ValueKind::kBoolean, "false"};
  bool present = false;
  std::string error;
  if (!ReadStoredMemo(*area_, column.name, stored_, present, error)) {
    marker.text = "true";
    Warn(column.name, "memo cannot be read, given as null (" + error + ")");
    return;
  }
  if (!present) return;
  if (raw_memos_) {
    value.kind = ValueKind::kBase64;
    AppendBase64(value.text, stored_);
    return;
  }
  const codec::ExplodeEnd end =
      stored_.empty() ? codec::ExplodeEnd::kEndCode : ExplodeMemo(stored_, *codec_, exploded_);
  if (stored_.empty()) exploded_.clear();
  if (end == codec::ExplodeEnd::kEndCode) {
    value.kind = ValueKind::kText;
    value.cp866 = true;
    value.text.swap(exploded_);
    return;
  }
  value.kind = ValueKind::kBase64;
  AppendBase64(value.text, stored_);
  marker.text = "true";
  Warn(column.name, std::string("memo does not explode (") + ExplodeFault(end) +
                        "), given as its stored bytes in base64");
}

bool TableRows::Next(std::vector<TypedValue>& row) {
  if (failed_) return false;
  Status moved;
  do {
    moved = started_ ? area_->Skip(1) : area_->GoTop();
    started_ = true;
  } while (moved.ok() && !area_->Eof() && area_->Deleted() && !deleted_);
  if (!moved.ok()) {
    ShowError(command_, moved);
    failed_ = true;
    return false;
  }
  if (area_->Eof()) return false;
  row.resize(columns_.size());
  const std::span<const std::uint8_t> record = area_->record();
  const std::vector<xbase::Field>& fields = area_->table().fields();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const RowColumn& column = columns_[i];
    TypedValue& value = row[i];
    switch (column.role) {
      case RowColumn::Role::kRecordNumber:
        value = {ValueKind::kNumber, std::to_string(area_->RecordNumber())};
        break;
      case RowColumn::Role::kDeleted:
        value = {ValueKind::kBoolean, area_->Deleted() ? "true" : "false"};
        break;
      case RowColumn::Role::kMemoDamaged:
        break;  // set with its memo, the column before
      case RowColumn::Role::kField: {
        if (column.memo) {
          MemoValue(column, value, row[i + 1]);
          break;
        }
        const xbase::Field& f = fields[static_cast<std::size_t>(column.field)];
        const std::string_view stored(reinterpret_cast<const char*>(record.data()) + f.offset,
                                      static_cast<std::size_t>(f.length));
        std::string problem;
        value = FieldValue(f, stored, problem);
        if (!problem.empty()) Warn(column.name, problem + ", given as null");
      }
    }
  }
  return true;
}

}  // namespace dorva::tool
