// One table open in a work area: its record buffer and position, its memo file, and its
// compound index, whose tags are kept current by every append and write and whose
// controlling tag orders every move. Each operation returns an error value; none stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/memo_file.h"

namespace dorva::xbase {

// Told while a long index step runs: IndexOn reading the table for a tag (records read of
// the table's count), or the keys of a tag being sorted (IndexOn's, or those that appends
// left waiting; no counts).
enum class IndexWork { kReadingRecords, kSortingKeys };
using IndexProgress = std::function<void(IndexWork work, std::string_view tag, std::uint32_t done,
                                         std::uint32_t total)>;

// Which keys a tag holds: one per record, or only the first record of each key value.
enum class KeyUniqueness { kEveryRecord, kFirstOfEachKey };
enum class KeyOrder { kAscending, kDescending };

// A tag as IndexOn builds it.
struct TagSpec {
  std::string_view name;  // stored upper-case
  std::string_view key;   // the key expression
  std::string_view filter = {};  // a FOR expression; empty for every record
  KeyUniqueness uniqueness = KeyUniqueness::kEveryRecord;
  KeyOrder order = KeyOrder::kAscending;
};

// The settings every area shares.
struct AreaSettings {
  bool hide_deleted = false;
  IndexProgress index_progress;  // may be empty
  // The bytes of keys an area's index holds in memory while its tags are built or its new
  // keys wait, the rest sorted in runs put aside in a scratch file beside the index.
  std::size_t key_memory = kKeyMemory;
};

class WorkArea {
 public:
  // `mode` is the one the table was opened in; its index files are opened in it too.
  WorkArea(std::string alias, std::unique_ptr<DbfFile> table, std::unique_ptr<MemoFile> memo,
           FileSystem& fs, const AreaSettings& settings, OpenMode mode);

  const std::string& alias() const { return alias_; }
  const DbfFile& table() const { return *table_; }
  const MemoFile* memo() const { return memo_.get(); }
  CompoundIndex* index() { return index_.get(); }
  const std::string& index_path() const { return index_path_; }
  // The controlling tag, counted from 1 in tag-directory order; 0 for record order.
  int order() const { return order_; }

  Status GoTop();
  Status Skip(int count);
  // Record n read afresh; a number outside the table gives the end position.
  Status GoTo(std::uint32_t record_number);
  bool Eof() const { return eof_; }
  std::uint32_t RecordNumber() const { return record_number_; }
  bool Deleted() const { return buffer_[0] == '*'; }
  // The current record as stored, deletion mark first.
  std::span<const std::uint8_t> record() const { return buffer_; }

  void BlankRecord();
  Status AppendRecord();
  Status WriteRecord();

  Result<std::string> FieldGet(std::string_view name) const;
  Status FieldPut(std::string_view name, std::string_view text);
  bool FieldExists(std::string_view name) const { return table_->FindField(name) >= 0; }

  // 0 bytes for a field without a memo. MemoLength gives the full stored length.
  Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> out);
  Result<std::uint32_t> MemoLength(std::string_view field);
  // The first `cap` bytes at most of the field's memo into the front of `room`, which grows
  // to hold them and never shrinks; the memo's stored length (0 for a field without a memo).
  Result<std::uint32_t> MemoReadInto(std::string_view field, std::vector<std::uint8_t>& room,
                                     std::size_t cap);
  // The first block of the field's memo; 0 for a field without a memo.
  Result<std::uint32_t> MemoBlockOf(std::string_view field) const;
  Status MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes);

  Status IndexOn(std::string_view index_file, const TagSpec& tag);
  Status SetIndex(std::string_view index_file, std::string_view tag);
  Status SetOrder(int tag_number);
  Status SetTagTo(std::string_view tag);

  // Every key still waiting put into the tags, for a look at index() itself.
  Status UpdateIndex();
  // Every change on disk; with sync on stable storage. The area stays usable.
  Status Flush(bool sync, Date today);

 private:
  struct Tag {
    std::optional<KeyExpression> key;  // empty when this engine cannot evaluate it
  };

  void TellProgress(IndexWork work, std::string_view tag, std::uint32_t done,
                    std::uint32_t total) const;
  void QueueRecordKeys();
  Status ApplyQueuedKeys();
  Status Load(std::uint32_t record_number);
  void MoveToEnd();
  Status ReadVisible(std::uint32_t record_number, bool& visible);
  Status LoadOrder();
  void DropOrder();
  // The record of entry `at` of the controlling tag.
  Result<std::uint32_t> OrderRecord(std::size_t at);
  Status FindOrderPosition();
  Status MoveInOrder(int step);
  Status MoveInRecords(int step);
  Status CheckTagsKeepable() const;
  Status OpenIndex(std::string_view path, bool create_when_missing);
  void CloseIndex();
  void ReadTagKeys();
  int FindTag(std::string_view name) const;
  Result<int> MemoField(std::string_view name) const;
  // Error 1003 or 1004 for the field `name` of this table: the field, then the table.
  Status FieldError(int code, std::string_view name) const;
  Result<std::uint32_t> MemoBlock(int field) const;

  std::string alias_;
  std::unique_ptr<DbfFile> table_;
  std::unique_ptr<MemoFile> memo_;
  FileSystem& fs_;
  const AreaSettings& settings_;
  OpenMode mode_;

  std::unique_ptr<CompoundIndex> index_;
  std::string index_path_;
  std::vector<Tag> tags_;  // parallel to index_->Tags()
  int order_ = 0;
  // The controlling tag's entries while they are known to match the index, and the
  // position of the current record among them.
  std::unique_ptr<TagOrder> order_entries_;
  bool order_loaded_ = false;
  std::optional<std::size_t> order_position_;

  // A record appended here has its keys evaluated only when the area moves on, so that
  // filling it after the append costs no key changes; the keys then wait in a queue a tag
  // until anything reads or changes the tags.
  bool keys_pending_ = false;
  std::vector<KeySorter> queued_;  // parallel to tags_

  std::uint32_t record_number_ = 0;
  bool eof_ = true;
  std::vector<std::uint8_t> buffer_;  // the record being read or built
  std::vector<std::uint8_t> stored_;  // the current record as the table holds it
};

}  // namespace dorva::xbase
