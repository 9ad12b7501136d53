// Index keys of one width with their record numbers, held as fixed-width rows: the key
// bytes, then the record number big-endian, so that comparing whole rows byte by byte gives
// (key, record) order. Rows are kept in blocks of kBlockRows, which a tag's key list takes
// over as they are, so a million keys cost their bytes and one allocation per block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"

namespace dorva::xbase {

class KeyRows {
 public:
  static constexpr std::size_t kBlockShift = 8;
  static constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift;
  using Block = std::vector<std::uint8_t>;

  explicit KeyRows(int key_length)
      : key_length_(static_cast<std::size_t>(key_length)), row_size_(key_length_ + 4) {}
  // Takes blocks that each hold kBlockRows rows, but for the last, which may hold fewer.
  KeyRows(int key_length, std::vector<Block> blocks);

  std::size_t key_length() const { return key_length_; }
  std::size_t row_size() const { return row_size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // A new row for `record`; its key_length() key bytes are the caller's to fill in.
  std::uint8_t* Add(std::uint32_t record);
  // `key` must be key_length() bytes.
  void Add(std::string_view key, std::uint32_t record);

  std::uint8_t* Row(std::size_t i) {
    return blocks_[i >> kBlockShift].data() + (i & (kBlockRows - 1)) * row_size_;
  }
  const std::uint8_t* Row(std::size_t i) const {
    return blocks_[i >> kBlockShift].data() + (i & (kBlockRows - 1)) * row_size_;
  }
  std::string_view Key(std::size_t i) const {
    return {reinterpret_cast<const char*>(Row(i)), key_length_};
  }
  std::uint32_t Record(std::size_t i) const;

  std::size_t block_count() const { return blocks_.size(); }
  // The rows held in block i.
  std::span<const std::uint8_t> BlockRows(std::size_t i) const {
    const std::size_t rows = std::min(kBlockRows, size_ - (i << kBlockShift));
    return {blocks_[i].data(), rows * row_size_};
  }

  // Keeps the first `count` rows and frees the blocks no longer needed.
  void Truncate(std::size_t count);
  // Hands the blocks over (each a whole number of rows), leaving no rows here.
  std::vector<Block> TakeBlocks();

 private:
  std::size_t key_length_;
  std::size_t row_size_;
  std::size_t size_ = 0;
  std::vector<Block> blocks_;  // every block but the last holds kBlockRows rows
};

// The record number stored at the end of a row.
inline std::uint32_t RowRecord(const std::uint8_t* row, std::size_t key_length) {
  return Be32(row + key_length);
}

inline void PutRowRecord(std::uint8_t* row, std::size_t key_length, std::uint32_t record) {
  PutBe32(row + key_length, record);
}

// Sorts the rows into (key, record) order and drops repeats: rows equal in key and record,
// and for a unique tag every row whose key an earlier row holds.
void SortKeyRows(KeyRows& rows, bool unique);

}  // namespace dorva::xbase
