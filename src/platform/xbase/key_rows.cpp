/*
 * Appends key rows to blocks of 256 and later cuts those blocks or hands them over. size_ alone
 * decides where the next row goes, so the last block can stay at full length while rows arrive.
 * Truncate and TakeBlocks trim it to its used rows, because a receiver counts rows by block
 * length.
 */
#include "platform/xbase/key_rows.h"

#include <cstring>

namespace dorva::xbase {

KeyRows::KeyRows(int key_length, std::vector<Block> blocks) : KeyRows(key_length) {
  blocks_ = std::move(blocks);
  // With 5-byte keys a row is 9 bytes, so blocks of 2304 and 90 bytes count as 256 + 10 rows.
  for (const Block& block : blocks_) size_ += block.size() / row_size_;
}

// The last block is allocated whole and cut to its rows when the blocks are handed over.
std::uint8_t* KeyRows::Add(std::uint32_t record) {
  const std::size_t in_block = size_ & (kBlockRows - 1);
  if (in_block == 0) {
    blocks_.emplace_back(kBlockRows * row_size_);
  } else if (blocks_.back().size() != kBlockRows * row_size_) {
    blocks_.back().resize(kBlockRows * row_size_);  // cut short by Truncate
  }
  std::uint8_t* row = blocks_.back().data() + in_block * row_size_;
  PutRowRecord(row, key_length_, record);
  ++size_;
  return row;
}

void KeyRows::Add(std::string_view key, std::uint32_t record) {
  std::memcpy(Add(record), key.data(), key_length_);
}

std::uint32_t KeyRows::Record(std::size_t i) const { return RowRecord(Row(i), key_length_); }

void KeyRows::Truncate(std::size_t count) {
  if (count > size_) return;
  size_ = count;
  // For 300 rows, (300 + 255) >> 8 keeps 2 blocks, and the last is cut to 300 - 256 = 44 rows.
  blocks_.resize((count + kBlockRows - 1) >> kBlockShift);
  if (!blocks_.empty()) {
    const std::size_t last_rows = count - ((blocks_.size() - 1) << kBlockShift);
    blocks_.back().resize(last_rows * row_size_);
  }
}

std::vector<KeyRows::Block> KeyRows::TakeBlocks() {
  Truncate(size_);
  std::vector<Block> taken = std::move(blocks_);
  blocks_.clear();
  size_ = 0;
  return taken;
}

}  // namespace dorva::xbase
