// A table's records as rows of typed values, in record order or a tag's order: the one
// reading of a table that dump, export and memo share, for the tables of every xBase writer
// the table reader opens. Texts and field names are decoded from the table's code page (or
// the one the user names); a memo in compressed form is exploded, one kept as typed is
// decoded as it stands, a binary one (G, P, W, B) is given in base64. A compressed memo that
// does not explode cleanly is given as its stored bytes in base64, with its marker column
// set and one warning on stderr. What is wrong with the table as a whole (see TableFaults)
// is warned of once, when it is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/files/file_system.h"
#include "platform/xbase/code_page.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/table_reader.h"
#include "tool/values.h"

namespace dorva::tool {

struct RowColumn {
  enum class Role { kRecordNumber, kDeleted, kField, kMemoDamaged };
  enum class Memo { kNone, kText, kBinary };
  Role role = Role::kField;
  std::string name;
  ValueKind kind = ValueKind::kText;  // the kind of its values, null apart
  int field = -1;                     // kField, kMemoDamaged: the table field
  Memo memo = Memo::kNone;
  int memo_slot = -1;  // kField of a memo: its place in RawRow::memos
  char type = 0;       // kField: the field's type letter, length and decimals
  int length = 0;
  int decimals = 0;
};

struct RowOptions {
  std::vector<std::string> fields;  // empty for all, in table order
  std::string tag;                  // empty for record order
  std::string encoding;             // empty for the code page the table names
  bool deleted = false;             // deleted records too, with a deletion column
  bool raw_memos = false;           // memos as base64 of their stored bytes
  bool record_marks = false;        // "recno" and "deleted" first (dump --json)
  bool open_index = false;          // the structural index opened even without a tag
  // A memo field whose texts are given repaired as the converter repairs a message's text
  // (where it would: a whole text its buffers hold); empty for none.
  std::string repaired_memo;
  bool utf8_memos = false;   // memo texts given in UTF-8 even where the table's code page is 866
  bool all_records = false;  // the whole records past the header's count too
};

// Whether a memo's stored bytes begin as a compressed stream does: a literal mode byte (0
// binary, 1 ASCII) and a dictionary of 1024, 2048 or 4096 bytes. Memos kept as typed, as
// other writers keep them, never begin so.
bool LooksCompressed(std::span<const std::uint8_t> stored);

// How many of a table's first records are looked at to tell whether its memos are
// compressed streams (the DORVA tables) or kept as typed (every other writer's).
inline constexpr std::uint32_t kRecordsToTellMemos = 100;

// The memo's text as stored, exploded; how the stream ended.
codec::ExplodeEnd ExplodeMemo(std::span<const std::uint8_t> stored, codec::ExplodeWork& work,
                              std::string& text);

// What a damaged stream's end says, for a warning.
const char* ExplodeFault(codec::ExplodeEnd end);

// The structural index of a table, when one is there; the path it would have otherwise.
struct IndexLookup {
  std::string path;
  bool exists = false;
};

// The names the fields' columns take, decoded into UTF-8: a name met before gets "_2", "_3",
// ... behind it.
std::vector<std::string> DistinctNames(const std::vector<xbase::Field>& fields,
                                       const xbase::TextDecoder& decoder);

// One record as read, before its values are typed: its bytes, and, once its typer has read
// them, the stored bytes of each memo column's memo (or why it could not be read).
struct RawRow {
  std::uint32_t record_number = 0;
  std::vector<std::uint8_t> record;
  std::vector<std::vector<std::uint8_t>> memos;  // one a memo column, in column order
  std::vector<std::string> memo_errors;          // empty where the memo was read
  std::vector<char> memo_present;                // false where the field names no memo
};

class TableRows;

// Types raw rows: fields as their types give them, memos read and exploded or decoded. It
// reads through `reader`, a reader of the table's files, so that each thread of an export
// may read and type rows with a typer and a reader of its own.
class RowTyper {
 public:
  RowTyper(const TableRows& rows, xbase::TableReader& reader);
  // False when the codec's memory could not be had.
  bool ok() const { return codec_ != nullptr && decoder_.has_value(); }
  // The records a walk of the table names (see TableRows::Walk), read through `reader` in
  // the blocks the walk itself reads them in, into the front of `raw`, deleted ones left
  // out unless they are shown; their count. A read that fails leaves out its block and
  // every record after it, its failure in `failure`.
  std::size_t ReadRecords(std::span<const std::uint32_t> numbers, std::vector<RawRow>& raw,
                          Status& failure);
  // The row's memos read into it, then its values; a fault for each value that was not
  // clean added to `warnings`.
  void Type(RawRow& raw, std::vector<TypedValue>& row, std::vector<Status>& warnings);

 private:
  void ReadMemos(RawRow& raw);
  void MemoValue(const RowColumn& column, const RawRow& raw, TypedValue& value, TypedValue* marker,
                 std::vector<Status>& warnings);
  Status Warning(const RawRow& raw, const RowColumn& column, const std::string& what) const;

  const TableRows& rows_;
  xbase::TableReader& reader_;
  std::vector<std::uint8_t> records_;          // a block of records as read
  std::optional<xbase::TextDecoder> decoder_;  // its own: iconv's state is not to be shared
  std::unique_ptr<codec::ExplodeWork> codec_;
  std::string exploded_;
};

class TableRows {
 public:
  // Opens the table for `command`, whose error lines the reading shows. Fails with a fault
  // for a field, tag or encoding the table lacks, otherwise with the file that cannot be read.
  static Result<std::unique_ptr<TableRows>> Open(FileSystem& fs, std::string_view command,
                                                 std::string_view table, const RowOptions& options);

  const std::vector<RowColumn>& columns() const { return columns_; }
  // The table's file name without directory or extension, for SQL.
  const std::string& name() const { return name_; }
  xbase::TableReader& reader() { return *reader_; }
  const xbase::TableReader& reader() const { return *reader_; }
  const xbase::DbfFile& table() const { return reader_->table(); }
  const xbase::TextDecoder& decoder() const { return *decoder_; }
  // Each field's name as its column takes it (see DistinctNames).
  const std::vector<std::string>& field_names() const { return field_names_; }
  // The field of that name (without regard to the case of its ASCII letters), or -1.
  int FindField(std::string_view name) const;
  // Whether the texts are decoded as the table itself says (no --encoding, code page 866
  // for a table that names none).
  bool default_code_page() const { return default_code_page_; }
  const IndexLookup& index_lookup() const { return index_lookup_; }
  // The structural index when it was opened; null otherwise.
  xbase::CompoundIndex* index() { return index_.get(); }

  // Moves to the next record to show (deleted ones too when asked for); false at the end or
  // after a read error (`failed()` then true, the error shown).
  bool Advance();
  // The numbers of the walk's next `count` records at most, shown or not, into `numbers`;
  // none at the end. For typers that read the records themselves.
  void Walk(std::size_t count, std::vector<std::uint32_t>& numbers);
  // Whether the walk is a tag's, whose records are read one by one.
  bool by_tag() const { return by_tag_; }
  // Whether deleted records are shown.
  bool shows_deleted() const { return deleted_; }
  // The records read in one block of record order.
  std::size_t block_records() const { return block_.size() / table().record_length(); }
  // A read error met by a typer: shown, and the walk taken as failed.
  void Fail(const Status& error);
  // Record n read as the current one, whatever the walk; false after an error line.
  bool GoTo(std::uint32_t record_number);
  std::uint32_t record_number() const { return record_number_; }
  bool deleted() const { return record_[0] == '*'; }
  std::span<const std::uint8_t> record() const { return record_; }

  // The first block of the current record's memo in field `index` (0 for none); the damage
  // when the field holds no block number.
  Result<std::uint32_t> MemoBlock(int index) const;
  // The same for record `record_number`, whose bytes are `record`.
  Result<std::uint32_t> MemoBlock(int index, std::span<const std::uint8_t> record,
                                  std::uint32_t record_number) const;
  // The stored bytes of that memo into `out`; why when they cannot be read.
  Status ReadStoredMemo(int index, std::vector<std::uint8_t>& out);

  // The current record as read, for a RowTyper.
  void Capture(RawRow& raw) const;
  // Another reader of the table's files, reading them as this one does, for a thread of its
  // own.
  Result<std::unique_ptr<xbase::TableReader>> OpenReader() const;
  std::size_t memo_slots() const { return memo_slots_; }
  const std::string& command() const { return command_; }
  bool raw_memos() const { return raw_memos_; }
  // The field whose memo texts are repaired; -1 for none.
  int repaired_field() const { return repaired_field_; }
  bool utf8_memos() const { return utf8_memos_; }

  // Advance, then the record's values, each value that is not clean warned of on stderr.
  bool Next(std::vector<TypedValue>& row);
  bool failed() const { return failed_; }
  // How many values were not clean (damaged memos, unreadable values), each warned of.
  std::size_t faults() const { return faults_; }
  // Counts values warned of elsewhere (by an export's own typers).
  void AddFaults(std::size_t count) { faults_ += count; }
  // How many faults of the table as a whole were warned of when it was opened.
  std::size_t table_faults() const { return table_faults_; }

 private:
  explicit TableRows(FileSystem& fs) : fs_(fs) {}
  Status OpenIndex(const RowOptions& options);
  // The columns the options choose; a fault naming a field the table lacks.
  Status Choose(const RowOptions& options);
  // Whether the first text memo among the first records is a compressed stream.
  bool MemosCompressed();
  bool LoadRecord();

  FileSystem& fs_;
  std::unique_ptr<xbase::TableReader> reader_;
  std::optional<xbase::TextDecoder> decoder_;
  std::vector<std::string> field_names_;
  std::size_t table_faults_ = 0;
  bool default_code_page_ = true;
  IndexLookup index_lookup_;
  std::unique_ptr<xbase::CompoundIndex> index_;
  std::string command_;
  std::string name_;
  std::vector<RowColumn> columns_;
  std::size_t memo_slots_ = 0;  // the memo columns, each a place in RawRow::memos
  bool deleted_ = false;
  bool all_records_ = false;  // the whole records past the header's count read too
  bool raw_memos_ = false;
  int repaired_field_ = -1;
  bool utf8_memos_ = false;
  bool failed_ = false;
  std::size_t faults_ = 0;

  // The walk: a tag's record numbers, or record order read in blocks of records.
  bool by_tag_ = false;
  std::vector<std::uint32_t> order_;
  std::size_t position_ = 0;
  std::vector<std::uint8_t> block_;
  std::uint32_t block_first_ = 0;  // the record number of block_'s first record, 0 for none
  std::uint32_t block_count_ = 0;
  std::uint32_t record_number_ = 0;
  std::span<const std::uint8_t> record_;

  std::unique_ptr<RowTyper> typer_;
  RawRow raw_;
  std::vector<Status> warnings_;
};

}  // namespace dorva::tool
