// A table's records as rows of typed values, in record order or a tag's order: the reading
// that export and dump --json share. Memos are exploded and given as UTF-8 text; a memo
// that does not explode cleanly is given as its stored bytes in base64, with its marker
// column set and one warning on stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_values.h"
#include "platform/clock/clock.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"

namespace dorva::tool {

struct RowColumn {
  enum class Role { kRecordNumber, kDeleted, kField, kMemoDamaged };
  Role role = Role::kField;
  std::string name;
  ValueKind kind = ValueKind::kText;  // the kind of its values, null apart
  int field = -1;                     // kField, kMemoDamaged: the table field
  bool memo = false;
};

struct RowOptions {
  std::vector<std::string> fields;  // empty for all, in table order
  std::string tag;                  // empty for record order
  bool deleted = false;             // deleted records too, with a deletion column
  bool raw_memos = false;           // memos as base64 of their stored bytes
  bool record_marks = false;        // "recno" and "deleted" first (dump --json)
  bool open_index = false;          // the structural index opened even without a tag
};

// The stored bytes of the current record's memo in `field`; false with `error` set when
// the memo cannot be read. A field without a memo gives no bytes and `present` false.
bool ReadStoredMemo(xbase::WorkArea& area, std::string_view field, std::vector<std::uint8_t>& out,
                    bool& present, std::string& error);

// The memo's text as stored (code page 866), exploded; how the stream ended.
codec::ExplodeEnd ExplodeMemo(std::span<const std::uint8_t> stored, codec::CodecWorkArea& work,
                              std::string& text);

// What a damaged stream's end says, for a warning.
const char* ExplodeFault(codec::ExplodeEnd end);

// The structural index of a table, when one is there; the path it would have otherwise.
struct IndexLookup {
  std::string path;
  bool exists = false;
};
IndexLookup FindStructuralIndex(std::string_view table);

class TableRows {
 public:
  // Opens the table for `command`; null after an error line on stderr, with `status` the
  // exit status (1 for a field or tag the table lacks, 2 for a file that cannot be read).
  static std::unique_ptr<TableRows> Open(std::string_view command, std::string_view table,
                                         const RowOptions& options, int& status);

  const std::vector<RowColumn>& columns() const { return columns_; }
  // The table's file name without directory or extension, for SQL.
  const std::string& name() const { return name_; }
  xbase::WorkArea& area() { return *area_; }

  // The next row; false at the end or after a read error (`failed()` then true).
  bool Next(std::vector<TypedValue>& row);
  bool failed() const { return failed_; }
  // How many values were not clean (damaged memos, unreadable values), each warned of.
  std::size_t faults() const { return faults_; }

 private:
  TableRows() : areas_(fs_, clock_) {}
  bool Choose(const RowOptions& options, std::string& unknown);
  void MemoValue(const RowColumn& column, TypedValue& value, TypedValue& marker);
  void Warn(const std::string& field, const std::string& what);

  PosixFileSystem fs_;
  SystemClock clock_;
  xbase::WorkAreas areas_;
  xbase::WorkArea* area_ = nullptr;
  std::string command_;
  std::string name_;
  std::vector<RowColumn> columns_;
  bool deleted_ = false;
  bool raw_memos_ = false;
  bool started_ = false;
  bool failed_ = false;
  std::size_t faults_ = 0;
  std::unique_ptr<codec::CodecWorkArea> codec_;
  std::vector<std::uint8_t> stored_;
  std::string exploded_;
};

}  // namespace dorva::tool
