#include "platform/xbase/cdx_key_list.h"

#include <algorithm>
#include <iterator>

namespace dorva::xbase::cdx {

namespace {
constexpr std::size_t kRunSize = 128;
constexpr std::size_t kMaxRunSize = 2 * kRunSize;
}  // namespace

bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  const int order = a.key.compare(b.key);
  return order < 0 || (order == 0 && a.record < b.record);
}

void KeyList::Assign(std::vector<KeyEntry> sorted) {
  runs_.clear();
  size_ = sorted.size();
  for (std::size_t first = 0; first < sorted.size(); first += kRunSize) {
    const auto begin = sorted.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), first + kRunSize));
    runs_.emplace_back(std::make_move_iterator(begin), std::make_move_iterator(end));
  }
}

std::size_t KeyList::RunFor(const KeyEntry& entry) const {
  const auto it = std::lower_bound(runs_.begin(), runs_.end(), entry,
                                   [](const Run& run, const KeyEntry& e) {
                                     return EntryLess(run.back(), e);
                                   });
  if (it == runs_.end()) return runs_.size() - 1;
  return static_cast<std::size_t>(it - runs_.begin());
}

bool KeyList::Insert(KeyEntry entry) {
  if (runs_.empty()) {
    runs_.emplace_back();
    runs_.back().push_back(std::move(entry));
    size_ = 1;
    return true;
  }
  const std::size_t index = RunFor(entry);
  Run& run = runs_[index];
  const auto at = std::lower_bound(run.begin(), run.end(), entry, EntryLess);
  if (at != run.end() && !EntryLess(entry, *at)) return false;
  run.insert(at, std::move(entry));
  ++size_;
  if (run.size() > kMaxRunSize) {
    Run upper(std::make_move_iterator(run.begin() + kRunSize), std::make_move_iterator(run.end()));
    run.resize(kRunSize);
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
  }
  return true;
}

bool KeyList::Remove(const KeyEntry& entry) {
  if (runs_.empty()) return false;
  const std::size_t index = RunFor(entry);
  Run& run = runs_[index];
  const auto at = std::lower_bound(run.begin(), run.end(), entry, EntryLess);
  if (at == run.end() || EntryLess(entry, *at)) return false;
  run.erase(at);
  --size_;
  if (run.empty()) runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool KeyList::ContainsKey(std::string_view key) const {
  if (runs_.empty()) return false;
  const KeyEntry probe{std::string(key), 0};
  const Run& run = runs_[RunFor(probe)];
  const auto at = std::lower_bound(run.begin(), run.end(), probe, EntryLess);
  return at != run.end() && at->key == key;
}

std::uint32_t KeyList::MaxRecord() const {
  std::uint32_t max = 0;
  ForEach([&](const KeyEntry& e) { max = std::max(max, e.record); });
  return max;
}

std::vector<KeyEntry> KeyList::ToVector() const {
  std::vector<KeyEntry> all;
  all.reserve(size_);
  ForEach([&](const KeyEntry& e) { all.push_back(e); });
  return all;
}

}  // namespace dorva::xbase::cdx
