#include "platform/xbase/cdx_key_list.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase::cdx {

namespace {
constexpr std::size_t kMaxRunRows = 2 * KeyRows::kBlockRows;
}  // namespace

bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  const int order = a.key.compare(b.key);
  return order < 0 || (order == 0 && a.record < b.record);
}

void KeyList::Assign(KeyRows sorted) {
  size_ = sorted.size();
  runs_ = sorted.TakeBlocks();
}

KeyRows KeyList::Take() {
  const auto key_length = static_cast<int>(rows_.key_length());
  const std::size_t full = KeyRows::kBlockRows * rows_.row_size();
  std::vector<KeyRows::Block> runs = std::move(runs_);
  runs_.clear();
  size_ = 0;
  bool whole_blocks = true;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i)
    whole_blocks = whole_blocks && runs[i].size() == full;
  if (whole_blocks) return KeyRows(key_length, std::move(runs));
  KeyRows rows(key_length);
  for (KeyRows::Block& run : runs) {
    for (std::size_t at = 0; at < run.size(); at += rows_.row_size()) {
      std::memcpy(rows.Add(0), run.data() + at, rows_.row_size());
    }
    KeyRows::Block().swap(run);
  }
  return rows;
}

// Both sides are walked in order into fresh runs; each old run and each block of new rows
// is freed as soon as it is used up, so the merge needs little more than the result's room.
void KeyList::Merge(KeyRows sorted, bool unique) {
  const std::size_t width = rows_.row_size(), key_length = rows_.key_length();
  std::vector<KeyRows::Block> old = std::move(runs_);
  std::vector<KeyRows::Block> added = sorted.TakeBlocks();
  KeyRows merged(static_cast<int>(key_length));
  std::size_t old_run = 0, old_at = 0, added_block = 0, added_at = 0;
  const auto skip_empty = [](std::vector<KeyRows::Block>& blocks, std::size_t& block,
                             std::size_t& at) {
    while (block < blocks.size() && at == blocks[block].size()) {
      KeyRows::Block().swap(blocks[block]);
      ++block;
      at = 0;
    }
  };
  for (;;) {
    skip_empty(old, old_run, old_at);
    skip_empty(added, added_block, added_at);
    const bool old_left = old_run < old.size(), added_left = added_block < added.size();
    if (!old_left && !added_left) break;
    const std::uint8_t* held = old_left ? old[old_run].data() + old_at : nullptr;
    const std::uint8_t* adding = added_left ? added[added_block].data() + added_at : nullptr;
    int order = !held ? 1 : !adding ? -1 : std::memcmp(held, adding, key_length);
    if (order == 0 && !unique) order = std::memcmp(held + key_length, adding + key_length, 4);
    if (order <= 0) {
      std::memcpy(merged.Add(0), held, width);
      old_at += width;
      if (order == 0) added_at += width;
    } else {
      std::memcpy(merged.Add(0), adding, width);
      added_at += width;
    }
  }
  Assign(std::move(merged));
}

std::vector<std::uint8_t> KeyList::RowOf(const KeyEntry& entry) const {
  std::vector<std::uint8_t> row(rows_.row_size(), 0);
  std::memcpy(row.data(), entry.key.data(), std::min(entry.key.size(), rows_.key_length()));
  PutRowRecord(row.data(), rows_.key_length(), entry.record);
  return row;
}

std::size_t KeyList::RunFor(const std::uint8_t* row) const {
  const std::size_t width = rows_.row_size();
  const auto it = std::lower_bound(
      runs_.begin(), runs_.end(), row, [width](const KeyRows::Block& run, const std::uint8_t* r) {
        return std::memcmp(run.data() + run.size() - width, r, width) < 0;
      });
  if (it == runs_.end()) return runs_.size() - 1;
  return static_cast<std::size_t>(it - runs_.begin());
}

namespace {
// The byte offset in `run` of the first row not below `row`.
std::size_t LowerBound(const KeyRows::Block& run, const std::uint8_t* row, std::size_t width,
                       std::size_t compared) {
  std::size_t low = 0, high = run.size() / width;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (std::memcmp(run.data() + mid * width, row, compared) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low * width;
}
}  // namespace

bool KeyList::Insert(const KeyEntry& entry) {
  const std::size_t width = rows_.row_size();
  const std::vector<std::uint8_t> row = RowOf(entry);
  if (runs_.empty()) {
    runs_.emplace_back(row);
    size_ = 1;
    return true;
  }
  const std::size_t index = RunFor(row.data());
  KeyRows::Block& run = runs_[index];
  const std::size_t at = LowerBound(run, row.data(), width, width);
  if (at < run.size() && std::memcmp(run.data() + at, row.data(), width) == 0) return false;
  run.insert(run.begin() + static_cast<std::ptrdiff_t>(at), row.begin(), row.end());
  ++size_;
  if (run.size() > kMaxRunRows * width) {
    const auto middle = run.begin() + static_cast<std::ptrdiff_t>(KeyRows::kBlockRows * width);
    KeyRows::Block upper(middle, run.end());
    run.erase(middle, run.end());
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
  }
  return true;
}

bool KeyList::Remove(const KeyEntry& entry) {
  if (runs_.empty() || entry.key.size() != rows_.key_length()) return false;
  const std::size_t width = rows_.row_size();
  const std::vector<std::uint8_t> row = RowOf(entry);
  const std::size_t index = RunFor(row.data());
  KeyRows::Block& run = runs_[index];
  const std::size_t at = LowerBound(run, row.data(), width, width);
  if (at == run.size() || std::memcmp(run.data() + at, row.data(), width) != 0) return false;
  run.erase(run.begin() + static_cast<std::ptrdiff_t>(at),
            run.begin() + static_cast<std::ptrdiff_t>(at + width));
  --size_;
  if (run.empty()) runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool KeyList::ContainsKey(std::string_view key) const {
  if (runs_.empty() || key.size() != rows_.key_length()) return false;
  const std::size_t width = rows_.row_size();
  const std::vector<std::uint8_t> probe = RowOf({std::string(key), 0});
  const KeyRows::Block& run = runs_[RunFor(probe.data())];
  const std::size_t at = LowerBound(run, probe.data(), width, width);
  return at < run.size() && std::memcmp(run.data() + at, probe.data(), key.size()) == 0;
}

std::uint32_t KeyList::MaxRecord() const {
  std::uint32_t max = 0;
  ForEach([&](std::string_view, std::uint32_t record) { max = std::max(max, record); });
  return max;
}

std::vector<KeyEntry> KeyList::ToVector() const {
  std::vector<KeyEntry> all;
  all.reserve(size_);
  ForEach([&](std::string_view key, std::uint32_t record) {
    all.push_back({std::string(key), record});
  });
  return all;
}

}  // namespace dorva::xbase::cdx
