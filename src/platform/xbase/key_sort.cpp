#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/xbase/key_rows.h"

// An in-place most-significant-byte radix sort (American flag sort): each range of rows
// that agree on their first `depth` bytes is counted by its next byte and permuted into
// buckets by swaps, then every bucket is sorted on the byte after. Small ranges finish by
// insertion. The rows need no room beyond their own, and the buckets of a large table are
// sorted on several threads.
namespace dorva::xbase {

namespace {

constexpr std::size_t kInsertionRows = 24;
constexpr std::size_t kParallelRows = 1 << 16;
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kMaxRowSize = 256;  // keys are at most 240 bytes

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t depth;  // the bytes before this one are the same in every row of the range
  std::size_t size() const { return end - begin; }
};

class RowSorter {
 public:
  explicit RowSorter(KeyRows& rows) : rows_(rows), width_(rows.row_size()) {}

  void Sort(Range range) {
    std::vector<Range> buckets;
    while (range.size() > kInsertionRows && range.depth < width_) {
      buckets.clear();
      Partition(range, buckets);
      if (buckets.empty()) return;
      // The last bucket is continued here; the others are sorted first.
      for (std::size_t i = 0; i + 1 < buckets.size(); ++i) Sort(buckets[i]);
      range = buckets.back();
    }
    InsertionSort(range);
  }

  // The range split by its next byte into the buckets that need further sorting. A range
  // whose rows all share the next bytes is moved on to the first byte where they differ.
  void Partition(Range range, std::vector<Range>& buckets) {
    range.depth = SharedDepth(range);
    if (range.depth >= width_) return;
    std::array<std::size_t, 256> count{};
    for (std::size_t i = range.begin; i < range.end; ++i) ++count[rows_.Row(i)[range.depth]];
    std::array<std::size_t, 256> head{}, tail{};
    std::size_t at = range.begin;
    for (int b = 0; b < 256; ++b) {
      head[b] = at;
      at += count[b];
      tail[b] = at;
    }
    std::array<std::uint8_t, kMaxRowSize> spare;
    for (int b = 0; b < 256; ++b) {
      while (head[b] < tail[b]) {
        std::uint8_t* row = rows_.Row(head[b]);
        const std::uint8_t c = row[range.depth];
        if (c == b) {
          ++head[b];
        } else {
          Swap(row, rows_.Row(head[c]++), spare.data());
        }
      }
    }
    std::size_t first = range.begin;
    for (int b = 0; b < 256; ++b) {
      if (count[b] > 1) buckets.push_back({first, first + count[b], range.depth + 1});
      first += count[b];
    }
  }

 private:
  std::size_t SharedDepth(Range range) const {
    const std::uint8_t* first = rows_.Row(range.begin);
    std::size_t shared = width_;
    for (std::size_t i = range.begin + 1; i < range.end && shared > range.depth; ++i) {
      const std::uint8_t* row = rows_.Row(i);
      std::size_t d = range.depth;
      while (d < shared && row[d] == first[d]) ++d;
      shared = d;
    }
    return shared;
  }

  void Swap(std::uint8_t* a, std::uint8_t* b, std::uint8_t* spare) const {
    std::memcpy(spare, a, width_);
    std::memcpy(a, b, width_);
    std::memcpy(b, spare, width_);
  }

  void InsertionSort(Range range) {
    std::array<std::uint8_t, kMaxRowSize> held;
    const std::size_t d = range.depth;
    for (std::size_t i = range.begin + 1; i < range.end; ++i) {
      if (std::memcmp(rows_.Row(i - 1) + d, rows_.Row(i) + d, width_ - d) <= 0) continue;
      std::memcpy(held.data(), rows_.Row(i), width_);
      std::size_t j = i;
      while (j > range.begin &&
             std::memcmp(rows_.Row(j - 1) + d, held.data() + d, width_ - d) > 0) {
        std::memcpy(rows_.Row(j), rows_.Row(j - 1), width_);
        --j;
      }
      std::memcpy(rows_.Row(j), held.data(), width_);
    }
  }

  KeyRows& rows_;
  std::size_t width_;
};

// Splits the largest ranges until each is a small share of the whole, then sorts them on
// a few threads, largest first.
void SortInParallel(RowSorter& sorter, std::size_t count, unsigned threads) {
  std::vector<Range> work = {{0, count, 0}};
  const std::size_t share = count / (4 * threads);
  for (;;) {
    const auto largest =
        std::max_element(work.begin(), work.end(),
                         [](const Range& a, const Range& b) { return a.size() < b.size(); });
    if (largest == work.end() || largest->size() <= share) break;
    const Range split = *largest;
    work.erase(largest);
    sorter.Partition(split, work);
  }
  std::sort(work.begin(), work.end(),
            [](const Range& a, const Range& b) { return a.size() > b.size(); });
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i = next++; i < work.size(); i = next++) sorter.Sort(work[i]);
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
}

// Keeps the first of each run of rows that are equal (in key only, for a unique tag).
void DropRepeats(KeyRows& rows, bool unique) {
  const std::size_t compared = unique ? rows.key_length() : rows.row_size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && std::memcmp(rows.Row(kept - 1), rows.Row(i), compared) == 0) continue;
    if (kept != i) std::memcpy(rows.Row(kept), rows.Row(i), rows.row_size());
    ++kept;
  }
  rows.Truncate(kept);
}

}  // namespace

void SortKeyRows(KeyRows& rows, bool unique) {
  RowSorter sorter(rows);
  const unsigned threads = std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  if (rows.size() >= kParallelRows && threads > 1) {
    SortInParallel(sorter, rows.size(), threads);
  } else {
    sorter.Sort({0, rows.size(), 0});
  }
  DropRepeats(rows, unique);
}

}  // namespace dorva::xbase
