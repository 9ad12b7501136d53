// The keys of one tag held in memory, in ascending (key, record) order. Kept as a row of
// short sorted runs, so one insert or removal moves at most a run's worth of entries and
// the cost of keeping a tag current stays logarithmic in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"

namespace dorva::xbase::cdx {

class KeyList {
 public:
  // Takes entries already in ascending (key, record) order.
  void Assign(std::vector<KeyEntry> sorted);
  // False when the same key and record are already held.
  bool Insert(KeyEntry entry);
  // False when no entry has this key and record.
  bool Remove(const KeyEntry& entry);
  bool ContainsKey(std::string_view key) const;

  std::size_t size() const { return size_; }
  std::uint32_t MaxRecord() const;
  std::vector<KeyEntry> ToVector() const;

  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& run : runs_) {
      for (const auto& entry : run) visit(entry);
    }
  }

 private:
  using Run = std::vector<KeyEntry>;
  // The first run whose last entry is not below `entry` (or the last run).
  std::size_t RunFor(const KeyEntry& entry) const;

  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

bool EntryLess(const KeyEntry& a, const KeyEntry& b);

}  // namespace dorva::xbase::cdx
