// The keys of one tag gathered in any order and handed back sorted, in bounded memory: up
// to a given number of bytes of rows are held; past that, each full run is sorted and put
// aside in the index's scratch file, and the runs are merged back as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/key_rows.h"
#include "platform/xbase/row_stream.h"
#include "platform/xbase/scratch_file.h"

namespace dorva::xbase {

// Sorted keys without repeats (as SortKeyRows leaves them): in memory, in one or two sorted
// blocks, or in runs put aside with the last ones in memory.
class SortedKeys {
 public:
  explicit SortedKeys(int key_length) : key_length_(static_cast<std::size_t>(key_length)) {}
  // Rows already sorted and without repeats.
  SortedKeys(KeyRows sorted, bool unique, std::uint32_t max_record);

  std::size_t key_length() const { return key_length_; }
  std::size_t row_size() const { return key_length_ + 4; }
  bool unique() const { return unique_; }
  // The rows; rows of different runs with the same key and record (never so when every
  // record gave one key) count once for each.
  std::size_t size() const { return size_; }
  std::uint32_t max_record() const { return max_record_; }
  // True when a row for record 0 was sorted.
  bool has_record_zero() const { return record_zero_; }
  // True when runs were put aside in the scratch file.
  bool spilled() const { return !runs_.empty(); }
  // True when every row is in one sorted block in memory, which TakeRows hands over.
  bool single() const { return runs_.empty() && held_.size() <= 1; }
  KeyRows TakeRows();
  // A walk over every row in order with read buffers of about `memory` bytes in all.
  std::unique_ptr<RowStream> Open(std::size_t memory) const;

 private:
  friend class KeySorter;
  std::size_t key_length_;
  std::vector<KeyRows> held_;  // each sorted
  std::vector<ScratchRun> runs_;
  bool unique_ = false;
  std::size_t size_ = 0;
  std::uint32_t max_record_ = 0;
  bool record_zero_ = false;
};

// Rows are gathered into one of two halves of the memory; while one fills, the other is
// sorted on a thread of its own, and written to the scratch file (on the thread that adds
// the keys, so the calls to the disk come in the same order every time) when the next half
// is full. The last two halves stay in memory.
class KeySorter {
 public:
  // Holds up to `memory` bytes of rows; `scratch` takes the runs past that.
  KeySorter(int key_length, bool unique, std::size_t memory, std::shared_ptr<ScratchFile> scratch);
  KeySorter(KeySorter&&) noexcept = default;
  KeySorter& operator=(KeySorter&&) noexcept = default;
  ~KeySorter() = default;

  std::size_t key_length() const { return held_.key_length(); }
  // The rows added since the sorter was made or last finished.
  std::size_t size() const { return added_; }

  // A new row for `record`; its key_length() key bytes are the caller's to fill in. A run
  // that cannot be put aside fails the Finish that follows.
  std::uint8_t* Add(std::uint32_t record) {
    if (held_.size() == run_rows_) PutRunAside();
    ++added_;
    if (record > max_record_) max_record_ = record;
    if (record == 0) record_zero_ = true;
    return held_.Add(record);
  }
  // `key` must be key_length() bytes.
  void Add(std::string_view key, std::uint32_t record);

  // Every key added, sorted, leaving the sorter empty; the first failure to put a run aside.
  Result<SortedKeys> Finish();

 private:
  void PutRunAside();
  // Waits for the half being sorted and writes it as a run.
  void WriteSorted();
  Status WriteRun(RowStream& rows);
  Status MergeFirstRuns(std::size_t count);

  KeyRows held_;
  bool unique_;
  std::size_t run_rows_;
  std::shared_ptr<ScratchFile> scratch_;
  std::unique_ptr<KeyRows> sorting_;  // the half before, sorted by `sorter_`
  std::jthread sorter_;
  std::vector<ScratchRun> runs_;
  std::size_t run_total_ = 0;  // rows in the runs put aside
  std::size_t added_ = 0;
  std::uint32_t max_record_ = 0;
  bool record_zero_ = false;
  Status status_;
};

}  // namespace dorva::xbase
