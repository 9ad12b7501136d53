// The keys of one tag held in memory, in ascending (key, record) order, as fixed-width rows
// (see key_rows.h). Kept as a row of short sorted runs, so one insert or removal moves at
// most a run's worth of bytes and the cost of keeping a tag current stays logarithmic in
// its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_rows.h"

namespace dorva::xbase::cdx {

class KeyList {
 public:
  explicit KeyList(int key_length = 1) : rows_(key_length) {}

  // Takes rows already sorted and without repeats.
  void Assign(KeyRows sorted);
  // Adds sorted rows without repeats of their own. A row whose key and record are already
  // held is dropped; so, for a unique tag, is a row whose key is held at all.
  void Merge(KeyRows sorted, bool unique);
  // False when the same key and record are already held.
  bool Insert(const KeyEntry& entry);
  // False when no entry has this key and record.
  bool Remove(const KeyEntry& entry);
  bool ContainsKey(std::string_view key) const;
  void Clear() { Assign(KeyRows(static_cast<int>(rows_.key_length()))); }
  // Hands every entry over as rows, leaving the list empty; runs are freed as they are
  // copied, when they cannot be handed over as they are.
  KeyRows Take();

  std::size_t size() const { return size_; }
  // The entries in order, as runs of whole rows.
  const std::vector<KeyRows::Block>& runs() const { return runs_; }
  std::uint32_t MaxRecord() const;
  std::vector<KeyEntry> ToVector() const;

  // visit(std::string_view key, std::uint32_t record) for every entry in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    const std::size_t width = rows_.row_size(), key_length = rows_.key_length();
    for (const KeyRows::Block& run : runs_) {
      for (const std::uint8_t* row = run.data(); row != run.data() + run.size(); row += width) {
        visit(std::string_view(reinterpret_cast<const char*>(row), key_length),
              RowRecord(row, key_length));
      }
    }
  }

 private:
  // The first run whose last row is not below `row` (or the last run).
  std::size_t RunFor(const std::uint8_t* row) const;
  std::vector<std::uint8_t> RowOf(const KeyEntry& entry) const;

  KeyRows rows_;  // the width; holds no rows itself
  std::vector<KeyRows::Block> runs_;
  std::size_t size_ = 0;
};

bool EntryLess(const KeyEntry& a, const KeyEntry& b);

}  // namespace dorva::xbase::cdx
