// The damage a stop or a crash leaves in a table and its memo file, found and mended: a
// record count that lags behind the records in the file (or runs ahead of them), a record cut
// short, a missing end-of-file mark, memo references past the memo file's end or into another
// memo, and a next-free block that would overwrite memos. Finding changes nothing; mending
// changes only what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

// A memo reference that cannot stand: it is blanked.
struct BadMemoReference {
  std::uint32_t record = 0;
  std::string field;
  int field_offset = 0;  // from the record's deletion mark
  std::uint32_t block = 0;
  std::string reason;  // "lies outside the file", "overlaps the memo of record 5 NOTES", ...
};

struct TableDamage {
  std::uint32_t stored_count = 0;   // the header's record count
  std::uint32_t whole_records = 0;  // the records the mended table counts
  std::uint64_t records_end = 0;    // where the last of them ends
  std::string cut_bytes;            // what follows them, when it is more than the end mark
  bool end_mark_missing = false;
  std::vector<BadMemoReference> bad_references;
  std::uint32_t stored_next_free = 0;
  std::optional<std::uint32_t> mended_next_free;  // when the stored one would overwrite memos

  bool TableChanges() const {
    return stored_count != whole_records || !cut_bytes.empty() || end_mark_missing ||
           !bad_references.empty();
  }
  bool Any() const { return TableChanges() || mended_next_free.has_value(); }
};

// `memo_path` is empty for a table without memo fields.
Result<TableDamage> FindTableDamage(FileSystem& fs, std::string_view table_path,
                                          std::string_view memo_path);

// Writes the mends of `damage` (found by FindTableDamage on the same files) and syncs them.
Status MendTable(FileSystem& fs, std::string_view table_path, std::string_view memo_path,
                       const TableDamage& damage);

}  // namespace dorva::xbase
