#include "platform/xbase/key_rows.h"

#include <cstring>

namespace dorva::xbase {

std::uint8_t* KeyRows::Add(std::uint32_t record) {
  if ((size_ & (kBlockRows - 1)) == 0) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockRows * row_size_);
  }
  Block& block = blocks_.back();
  block.resize(block.size() + row_size_);
  std::uint8_t* row = block.data() + block.size() - row_size_;
  PutRowRecord(row, key_length_, record);
  ++size_;
  return row;
}

void KeyRows::Add(std::string_view key, std::uint32_t record) {
  std::memcpy(Add(record), key.data(), key_length_);
}

std::uint32_t KeyRows::Record(std::size_t i) const { return RowRecord(Row(i), key_length_); }

void KeyRows::Truncate(std::size_t count) {
  if (count >= size_) return;
  size_ = count;
  blocks_.resize((count + kBlockRows - 1) >> kBlockShift);
  if (!blocks_.empty()) {
    const std::size_t last_rows = count - ((blocks_.size() - 1) << kBlockShift);
    blocks_.back().resize(last_rows * row_size_);
  }
}

std::vector<KeyRows::Block> KeyRows::TakeBlocks() {
  std::vector<Block> taken = std::move(blocks_);
  blocks_.clear();
  size_ = 0;
  return taken;
}

}  // namespace dorva::xbase
