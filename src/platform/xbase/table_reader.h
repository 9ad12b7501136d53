// A table of any xBase writer opened for looking into, never for writing: its records, their
// typed values, and its memos, from a FoxPro (.fpt) or dBASE (.dbt) memo file found beside
// it whatever the letter case of its name. A table whose memo file is missing is read all
// the same, every memo as none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbt_file.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/field_value.h"
#include "platform/xbase/memo_file.h"

namespace dorva::xbase {

// Whether a field holds a reference into the memo file: M, and the binary memos G, P and W
// (B too outside Visual FoxPro, where B is a double).
bool IsMemoField(const Field& field, const DbfFile& table);
// Whether such a memo holds bytes rather than text: G, P, W, and B.
bool IsBinaryMemoField(const Field& field);

class TableReader {
 public:
  static Result<std::unique_ptr<TableReader>> Open(FileSystem& fs, std::string_view path);

  DbfFile& table() { return *table_; }
  const DbfFile& table() const { return *table_; }
  const RecordLayout& layout() const { return layout_; }
  // The memo file read, empty when the table has no memo fields or its memo file is missing.
  const std::string& memo_path() const { return memo_path_; }
  // The memo file the table's memo fields need and that is not there; empty otherwise.
  const std::string& missing_memo_path() const { return missing_memo_path_; }

  // Whether the memos come from a dBASE .dbt file, which holds them as they were typed.
  bool dbase_memo_file() const { return dbt_ != nullptr; }

  // Record n (from 1), deletion mark first.
  Status Read(std::uint32_t record_number, std::span<std::uint8_t> record);
  // Consecutive records from `first` on, as many as fill `records`.
  Status ReadRecords(std::uint32_t first, std::span<std::uint8_t> records);
  // The bytes of the memo that starts at `block`; none for block 0.
  Result<std::vector<std::uint8_t>> Memo(std::uint32_t block);
  // The same into `out`, whose room is kept for the next memo.
  Status ReadMemo(std::uint32_t block, std::vector<std::uint8_t>& out);
  // Its length alone.
  Result<std::uint32_t> MemoLength(std::uint32_t block);

 private:
  explicit TableReader(std::unique_ptr<DbfFile> table)
      : table_(std::move(table)), layout_(*table_) {}

  std::unique_ptr<DbfFile> table_;
  RecordLayout layout_;
  std::string memo_path_;
  std::string missing_memo_path_;
  std::unique_ptr<MemoFile> fpt_;
  std::unique_ptr<DbtFile> dbt_;
};

}  // namespace dorva::xbase
