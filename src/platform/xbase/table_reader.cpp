#include "platform/xbase/table_reader.h"

#include <algorithm>

#include "platform/xbase/table_paths.h"

namespace dorva::xbase {

namespace {

bool HasMemoReferences(const DbfFile& table) {
  return std::any_of(table.fields().begin(), table.fields().end(),
                     [&](const Field& f) { return IsMemoField(f, table); });
}

// dBASE III and IV keep memos in .dbt files, FoxPro in .fpt files; a table whose own kind is
// missing takes the other when it lies beside it.
bool WantsDbt(std::uint8_t version) {
  return version == 0x83 || version == 0x8B || version == 0x8E || version == 0xCB;
}

}  // namespace

bool IsMemoField(const Field& field, const DbfFile& table) {
  return field.type == 'M' || field.type == 'G' || field.type == 'P' || field.type == 'W' ||
         (field.type == 'B' && !table.visual_foxpro());
}

bool IsBinaryMemoField(const Field& field) {
  return field.type == 'G' || field.type == 'P' || field.type == 'W' || field.type == 'B';
}

EngineResult<std::unique_ptr<TableReader>> TableReader::Open(FileSystem& fs,
                                                             std::string_view path) {
  auto opened = DbfFile::Open(fs, path, OpenMode::kReadOnly, TableFamily::kXBase);
  if (!opened.ok()) return {std::nullopt, opened.error};
  std::unique_ptr<TableReader> reader(new TableReader(std::move(*opened.value)));
  const DbfFile& table = *reader->table_;
  if (!HasMemoReferences(table)) return {std::move(reader), {}};
  const bool dbt_first = WantsDbt(table.version());
  const char* first = dbt_first ? ".DBT" : ".FPT";
  const char* second = dbt_first ? ".FPT" : ".DBT";
  std::optional<std::string> found = FindSibling(fs, path, first);
  bool dbt = dbt_first;
  if (!found) {
    found = FindSibling(fs, path, second);
    dbt = !dbt_first;
  }
  if (!found) {
    return {std::nullopt, Damaged(kDamagedMemo, std::string(path) + ": its memo file " +
                                                    SiblingPath(path, first) + " is missing")};
  }
  reader->memo_path_ = *found;
  if (dbt) {
    auto memo = DbtFile::Open(fs, *found);
    if (!memo.ok()) return {std::nullopt, memo.error};
    reader->dbt_ = std::move(*memo.value);
  } else {
    auto memo = MemoFile::Open(fs, *found, OpenMode::kReadOnly);
    if (!memo.ok()) return {std::nullopt, memo.error};
    reader->fpt_ = std::move(*memo.value);
  }
  return {std::move(reader), {}};
}

EngineStatus TableReader::Read(std::uint32_t record_number, std::span<std::uint8_t> record) {
  return table_->Read(record_number, record);
}

EngineStatus TableReader::ReadRecords(std::uint32_t first, std::span<std::uint8_t> records) {
  return table_->ReadRecords(first, records);
}

EngineResult<std::vector<std::uint8_t>> TableReader::Memo(std::uint32_t block) {
  std::vector<std::uint8_t> bytes;
  EngineStatus read = ReadMemo(block, bytes);
  if (!read.ok()) return {std::nullopt, *read.error};
  return {std::move(bytes), {}};
}

EngineStatus TableReader::ReadMemo(std::uint32_t block, std::vector<std::uint8_t>& out) {
  out.clear();
  if (block == 0 || (!fpt_ && !dbt_)) return EngineStatus::Ok();
  if (dbt_) {
    auto bytes = dbt_->Read(block);
    if (!bytes.ok()) return EngineStatus::Fail(bytes.error);
    out = std::move(*bytes.value);
    return EngineStatus::Ok();
  }
  auto length = fpt_->StoredLength(block);
  if (!length.ok()) return EngineStatus::Fail(length.error);
  out.resize(*length.value);
  auto read = fpt_->Read(block, out);
  if (!read.ok()) return EngineStatus::Fail(read.error);
  out.resize(*read.value);
  return EngineStatus::Ok();
}

EngineResult<std::uint32_t> TableReader::MemoLength(std::uint32_t block) {
  if (block == 0 || (!fpt_ && !dbt_)) return {0u, {}};
  if (fpt_) return fpt_->StoredLength(block);
  auto bytes = dbt_->Read(block);
  if (!bytes.ok()) return {std::nullopt, bytes.error};
  return {static_cast<std::uint32_t>(bytes.value->size()), {}};
}

}  // namespace dorva::xbase
