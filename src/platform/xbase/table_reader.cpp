#include "platform/xbase/table_reader.h"

#include <algorithm>

#include "platform/xbase/table_paths.h"

namespace dorva::xbase {

namespace {

bool HasMemoReferences(const DbfFile& table) {
  return std::any_of(table.fields().begin(), table.fields().end(), [&](const Field& f) {
    return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
           (f.type == 'B' && !table.visual_foxpro());
  });
}

// dBASE III and IV keep memos in .dbt files, FoxPro in .fpt files; a table whose own kind is
// missing takes the other when it lies beside it.
bool WantsDbt(std::uint8_t version) {
  return version == 0x83 || version == 0x8B || version == 0x8E || version == 0xCB;
}

}  // namespace

Result<std::unique_ptr<TableReader>> TableReader::Open(FileSystem& fs,
                                                             std::string_view path) {
  auto opened = DbfFile::Open(fs, path, OpenMode::kReadOnly, TableFamily::kXBase);
  if (!opened.ok()) return opened.status();
  std::unique_ptr<TableReader> reader(new TableReader(std::move(*opened)));
  const DbfFile& table = *reader->table_;
  if (!HasMemoReferences(table)) return reader;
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
    return Damaged(kDamagedMemo, std::string(path) + ": its memo file " +
                                                    SiblingPath(path, first) + " is missing");
  }
  reader->memo_path_ = *found;
  if (dbt) {
    auto memo = DbtFile::Open(fs, *found);
    if (!memo.ok()) return memo.status();
    reader->dbt_ = std::move(*memo);
  } else {
    auto memo = MemoFile::Open(fs, *found, OpenMode::kReadOnly);
    if (!memo.ok()) return memo.status();
    reader->fpt_ = std::move(*memo);
  }
  return reader;
}

Status TableReader::Read(std::uint32_t record_number, std::span<std::uint8_t> record) {
  return table_->Read(record_number, record);
}

Result<std::vector<std::uint8_t>> TableReader::Memo(std::uint32_t block) {
  if (block == 0 || (!fpt_ && !dbt_)) return std::vector<std::uint8_t>{};
  if (dbt_) return dbt_->Read(block);
  auto length = fpt_->StoredLength(block);
  if (!length.ok()) return length.status();
  std::vector<std::uint8_t> bytes(*length);
  auto read = fpt_->Read(block, bytes);
  if (!read.ok()) return read.status();
  bytes.resize(*read);
  return bytes;
}

Result<std::uint32_t> TableReader::MemoLength(std::uint32_t block) {
  if (block == 0 || (!fpt_ && !dbt_)) return 0u;
  if (fpt_) return fpt_->StoredLength(block);
  auto bytes = dbt_->Read(block);
  if (!bytes.ok()) return bytes.status();
  return static_cast<std::uint32_t>(bytes->size());
}

}  // namespace dorva::xbase
