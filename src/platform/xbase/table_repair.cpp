// Finding and mending a table's damage. The records are read through the table file with its
// count taken from the file's length; the memo references through the memo file's own checks.
// Mending writes in place: the count in the header, the end of the records and their end
// mark, blanks over references that cannot stand, and the memo file's next free block.
#include "platform/xbase/table_repair.h"

#include <algorithm>
#include <memory>

#include "platform/base/byte_order.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/memo_file.h"

namespace dorva::xbase {

namespace {

constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint32_t kMemoHeaderSize = 512;
constexpr std::uint32_t kMemoBlockHeaderSize = 8;

bool IsDeletionMark(std::uint8_t mark) { return mark == ' ' || mark == '*'; }

// A memo that stands, with the blocks it takes.
struct MemoExtent {
  std::uint32_t first = 0;
  std::uint32_t end = 0;      // one past its last block
  std::size_t reference = 0;  // index into the references, for naming it
};

struct Reference {
  std::uint32_t record = 0;
  const Field* field = nullptr;
  std::uint32_t block = 0;
};

Status IoError(std::string_view path, const Status& failure, std::string_view what) {
  return FileFailure(kReadWriteFailed, failure, path, what);
}

// The records past the header's count end at the first one without a deletion mark: what
// follows is not a record.
std::uint32_t CountRecords(DbfFile& table, std::vector<std::uint8_t>& record,
                           Status& status) {
  const std::uint32_t counted = std::min(table.stored_record_count(), table.record_count());
  std::uint32_t n = counted;
  while (n < table.record_count()) {
    status = table.Read(n + 1, record);
    if (!status.ok() || !IsDeletionMark(record[0])) break;
    ++n;
  }
  return n;
}

Status ReadTail(FileSystem& fs, std::string_view path, TableDamage& damage,
                      std::uint64_t file_size) {
  const std::uint64_t length = file_size - damage.records_end;
  if (length == 0) {
    damage.end_mark_missing = true;
    return Status::Ok();
  }
  OpenedFile opened = fs.Open(path, OpenMode::kReadOnly);
  if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), path);
  std::string tail(static_cast<std::size_t>(length), '\0');
  const Result<std::size_t> got = (*opened)->Read(
      damage.records_end, {reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()});
  if (!got.ok()) return IoError(path, got.status(), "cannot be read");
  tail.resize(*got);
  if (tail.size() != 1 || static_cast<std::uint8_t>(tail[0]) != kEndOfFile) {
    damage.cut_bytes = std::move(tail);
    damage.end_mark_missing = true;
  }
  return Status::Ok();
}

// Every memo reference of the kept records; a field that holds no number is listed bad.
Status CollectReferences(DbfFile& table, TableDamage& damage,
                               std::vector<Reference>& references) {
  std::vector<std::uint8_t> record(table.record_length());
  for (std::uint32_t n = 1; n <= damage.whole_records; ++n) {
    if (Status read = table.Read(n, record); !read.ok()) return read;
    for (const Field& field : table.fields()) {
      if (field.type != 'M') continue;
      const std::string_view bytes(reinterpret_cast<const char*>(record.data()) + field.offset,
                                   static_cast<std::size_t>(field.length));
      const std::optional<std::uint32_t> block = ParseMemoReference(bytes);
      if (!block) {
        damage.bad_references.push_back({n, field.name, field.offset, 0, "is not a block number"});
      } else if (*block != 0) {
        references.push_back({n, &field, *block});
      }
    }
  }
  return Status::Ok();
}

// References past the end are bad; of memos that overlap, the one starting later is.
Status CheckMemos(MemoFile& memo, const std::vector<Reference>& references,
                        TableDamage& damage) {
  std::vector<MemoExtent> extents;
  for (std::size_t i = 0; i < references.size(); ++i) {
    const Reference& r = references[i];
    Result<std::uint32_t> length = memo.MemoLength(r.block);
    if (!length.ok()) {
      if (length.status().code() != kDamagedFile) return length.status();
      // The memo file names the block and what is wrong with it: the reason is the latter.
      const std::string& text = length.status().message();
      const std::string marker = "memo block " + std::to_string(r.block) + " ";
      const std::size_t at = text.find(marker);
      const std::string reason = at == std::string::npos ? text : text.substr(at + marker.size());
      damage.bad_references.push_back({r.record, r.field->name, r.field->offset, r.block, reason});
      continue;
    }
    const std::uint64_t blocks =
        (kMemoBlockHeaderSize + std::uint64_t{*length} + memo.block_size() - 1) /
        memo.block_size();
    extents.push_back(
        {r.block, static_cast<std::uint32_t>(std::min<std::uint64_t>(r.block + blocks, UINT32_MAX)),
         i});
  }
  std::stable_sort(extents.begin(), extents.end(),
                   [](const MemoExtent& a, const MemoExtent& b) { return a.first < b.first; });
  const MemoExtent* reach = nullptr;  // the kept memo that reaches furthest
  for (const MemoExtent& e : extents) {
    if (reach && e.first < reach->end) {
      const Reference& r = references[e.reference];
      const Reference& other = references[reach->reference];
      damage.bad_references.push_back({r.record, r.field->name, r.field->offset, r.block,
                                       "overlaps the memo of record " +
                                           std::to_string(other.record) + " " + other.field->name});
      continue;
    }
    if (!reach || e.end > reach->end) reach = &e;
  }
  const std::uint32_t header_blocks = (kMemoHeaderSize + memo.block_size() - 1) / memo.block_size();
  const std::uint32_t used_end = std::max(header_blocks, reach ? reach->end : 0);
  if (memo.next_free_block() < used_end) damage.mended_next_free = used_end;
  std::sort(damage.bad_references.begin(), damage.bad_references.end(),
            [](const BadMemoReference& a, const BadMemoReference& b) {
              return a.record != b.record ? a.record < b.record : a.field_offset < b.field_offset;
            });
  return Status::Ok();
}

Status WriteAt(RandomAccessFile& file, std::string_view path, std::uint64_t offset,
                     std::span<const std::uint8_t> bytes) {
  if (Status written = file.Write(offset, bytes); !written.ok()) {
    return IoError(path, written, "cannot be written");
  }
  return Status::Ok();
}

Status MendRecords(RandomAccessFile& file, std::string_view path, const TableDamage& damage,
                         std::size_t header_length, std::size_t record_length) {
  const std::uint8_t blank[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (const BadMemoReference& bad : damage.bad_references) {
    const std::uint64_t at = header_length + std::uint64_t{bad.record - 1} * record_length +
                             static_cast<std::uint64_t>(bad.field_offset);
    if (Status s = WriteAt(file, path, at, blank); !s.ok()) return s;
  }
  if (damage.stored_count != damage.whole_records) {
    std::uint8_t count[4];
    PutLe32(count, damage.whole_records);
    if (Status s = WriteAt(file, path, 4, count); !s.ok()) return s;
  }
  if (damage.end_mark_missing) {
    if (Status cut = file.Truncate(damage.records_end); !cut.ok()) {
      return IoError(path, cut, "cannot be cut to its records");
    }
    const std::uint8_t mark[1] = {kEndOfFile};
    if (Status s = WriteAt(file, path, damage.records_end, mark); !s.ok()) return s;
  }
  if (Status synced = file.Sync(); !synced.ok()) return IoError(path, synced, "cannot be written");
  return Status::Ok();
}

Status MendNextFree(FileSystem& fs, std::string_view memo_path, std::uint32_t next_free) {
  OpenedFile opened = fs.Open(memo_path, OpenMode::kReadWrite);
  if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), memo_path);
  std::uint8_t head[4];
  PutBe32(head, next_free);
  if (Status s = WriteAt(**opened, memo_path, 0, head); !s.ok()) return s;
  if (Status synced = (*opened)->Sync(); !synced.ok()) {
    return IoError(memo_path, synced, "cannot be written");
  }
  return Status::Ok();
}

}  // namespace

Result<TableDamage> FindTableDamage(FileSystem& fs, std::string_view table_path,
                                          std::string_view memo_path) {
  Result<std::unique_ptr<DbfFile>> opened = DbfFile::OpenCountingTheFile(fs, table_path);
  if (!opened.ok()) return opened.status();
  DbfFile& table = **opened;
  TableDamage damage;
  damage.stored_count = table.stored_record_count();
  std::vector<std::uint8_t> record(table.record_length());
  Status status = Status::Ok();
  damage.whole_records = CountRecords(table, record, status);
  if (!status.ok() && status.code() != kDamagedFile) return status;
  damage.records_end =
      table.header_length() + std::uint64_t{damage.whole_records} * table.record_length();
  OpenedFile file = fs.Open(table_path, OpenMode::kReadOnly);
  if (!file.ok()) return FileFailure(kCannotOpen, file.status(), table_path);
  const Result<std::uint64_t> size = (*file)->Size();
  if (!size.ok()) return IoError(table_path, size.status(), "cannot be read");
  if (Status s = ReadTail(fs, table_path, damage, *size); !s.ok()) return s;
  if (memo_path.empty()) return damage;
  std::vector<Reference> references;
  if (Status s = CollectReferences(table, damage, references); !s.ok()) return s;
  Result<std::unique_ptr<MemoFile>> memo = MemoFile::Open(fs, memo_path, OpenMode::kReadOnly);
  if (!memo.ok()) return memo.status();
  damage.stored_next_free = (*memo)->next_free_block();
  if (Status s = CheckMemos(**memo, references, damage); !s.ok()) return s;
  return damage;
}

Status MendTable(FileSystem& fs, std::string_view table_path, std::string_view memo_path,
                       const TableDamage& damage) {
  if (damage.TableChanges()) {
    Result<std::unique_ptr<DbfFile>> layout = DbfFile::OpenCountingTheFile(fs, table_path);
    if (!layout.ok()) return layout.status();
    const std::size_t header_length = (*layout)->header_length();
    const std::size_t record_length = (*layout)->record_length();
    layout->reset();
    OpenedFile opened = fs.Open(table_path, OpenMode::kReadWrite);
    if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), table_path);
    if (Status s = MendRecords(**opened, table_path, damage, header_length, record_length);
        !s.ok()) {
      return s;
    }
  }
  if (damage.mended_next_free && !memo_path.empty()) {
    return MendNextFree(fs, memo_path, *damage.mended_next_free);
  }
  return Status::Ok();
}

}  // namespace dorva::xbase
