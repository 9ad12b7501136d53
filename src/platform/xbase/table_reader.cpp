#include "platform/xbase/table_reader.h"

#include <algorithm>
#include <limits>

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

Result<std::unique_ptr<TableReader>> TableReader::Open(FileSystem& fs, std::string_view path) {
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
    reader->missing_memo_path_ = SiblingPath(path, first);
    return reader;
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

Status TableReader::ReadRecords(std::uint32_t first, std::span<std::uint8_t> records) {
  return table_->ReadRecords(first, records);
}

Result<std::vector<std::uint8_t>> TableReader::Memo(std::uint32_t block) {
  std::vector<std::uint8_t> bytes;
  if (Status read = ReadMemo(block, bytes); !read.ok()) return read;
  return bytes;
}

Status TableReader::ReadMemo(std::uint32_t block, std::vector<std::uint8_t>& out) {
  out.clear();
  if (block == 0 || (!fpt_ && !dbt_)) return Status::Ok();
  if (dbt_) {
    auto bytes = dbt_->Read(block);
    if (!bytes.ok()) return bytes.status();
    out = std::move(*bytes);
    return Status::Ok();
  }
  auto length = fpt_->ReadInto(block, out, std::numeric_limits<std::size_t>::max());
  if (!length.ok()) return length.status();
  out.resize(*length);
  return Status::Ok();
}

Result<std::uint32_t> TableReader::MemoLength(std::uint32_t block) {
  if (block == 0 || (!fpt_ && !dbt_)) return 0u;
  if (fpt_) return fpt_->MemoLength(block);
  auto bytes = dbt_->Read(block);
  if (!bytes.ok()) return bytes.status();
  return static_cast<std::uint32_t>(bytes->size());
}

}  // namespace dorva::xbase
