#include "platform/xbase/cdx_tree_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dorva::xbase::cdx {

// A leaf entry keeps only the bytes its key does not share with the previous key of the
// same page (the duplicate count, at most key length - trailing) nor with the fill run at
// its end (the trailing count). The first key of a leaf shares nothing, so each leaf reads
// on its own. A leaf takes keys while its entry table and key bytes fit; the free-bytes
// field is the exact gap between them. The pages of a level lie side by side, so a page's
// siblings are the pages before and after it.
namespace {
// Both counts compare eight bytes at a time where they can.
int TrailingCount(std::string_view key, std::uint8_t fill) {
  std::size_t end = key.size();
  const std::uint64_t fills = 0x0101010101010101ULL * fill;
  while (end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + end - 8, 8);
    if (word != fills) break;
    end -= 8;
  }
  while (end > 0 && static_cast<std::uint8_t>(key[end - 1]) == fill) --end;
  return static_cast<int>(key.size() - end);
}

int CommonPrefix(const char* a, std::string_view b) {
  std::size_t n = 0;
  while (n + 8 <= b.size()) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b.data() + n, 8);
    if (x != y) {
      const int bits = std::endian::native == std::endian::little ? std::countr_zero(x ^ y)
                                                                  : std::countl_zero(x ^ y);
      return static_cast<int>(n) + bits / 8;
    }
    n += 8;
  }
  while (n < b.size() && a[n] == b[n]) ++n;
  return static_cast<int>(n);
}

void PutNodeHeader(std::uint8_t* page, std::uint16_t attributes, int count, std::uint32_t left,
                   std::uint32_t right) {
  PutLe16(page, attributes);
  PutLe16(page + 2, static_cast<std::uint32_t>(count));
  PutLe32(page + 4, left);
  PutLe32(page + 8, right);
}

}  // namespace

void TreeBuilder::NodeRows::Add(const std::uint8_t* key, std::uint32_t record,
                                std::uint32_t offset) {
  if (size_ % kChunkRows == 0) {
    chunks_.emplace_back();
    chunks_.back().reserve(kChunkRows * row_size_);
  }
  std::vector<std::uint8_t>& chunk = chunks_.back();
  const std::size_t at = chunk.size();
  chunk.resize(at + row_size_);
  std::memcpy(chunk.data() + at, key, row_size_ - 8);
  PutBe32(chunk.data() + at + row_size_ - 8, record);
  PutBe32(chunk.data() + at + row_size_ - 4, offset);
  ++size_;
}

void ImageSink::Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
}

TreeBuilder::TreeBuilder(int key_length, std::uint8_t fill, std::uint32_t max_record,
                         std::uint32_t first_page, PageSink& sink)
    : key_length_(key_length),
      fill_(fill),
      bits_(LeafBitsFor(key_length, max_record)),
      sink_(sink),
      next_page_(first_page),
      leaves_(key_length) {
  StartLeaf();
}

void TreeBuilder::StartLeaf() {
  leaf_.fill(0);
  leaf_offset_ = next_page_;
  next_page_ += kPageSize;
  leaf_count_ = 0;
  key_end_ = kPageSize;
}

void TreeBuilder::PutLeaf(bool last) {
  std::uint8_t* page = leaf_.data();
  const bool root = last && previous_leaf_ == kNoPage;
  PutNodeHeader(page, kLeafBit | (root ? kRootBit : 0), leaf_count_, previous_leaf_,
                last ? kNoPage : leaf_offset_ + kPageSize);
  const int table_end = kLeafHeaderSize + leaf_count_ * bits_.entry_bytes;
  PutLe16(page + 12, static_cast<std::uint32_t>(key_end_ - table_end));
  PutLe32(page + 14, static_cast<std::uint32_t>((std::uint64_t{1} << bits_.record_bits) - 1));
  page[18] = static_cast<std::uint8_t>((1 << bits_.count_bits) - 1);
  page[19] = page[18];
  page[20] = static_cast<std::uint8_t>(bits_.record_bits);
  page[21] = static_cast<std::uint8_t>(bits_.count_bits);
  page[22] = static_cast<std::uint8_t>(bits_.count_bits);
  page[23] = static_cast<std::uint8_t>(bits_.entry_bytes);
  sink_.Put(leaf_offset_, leaf_);
  leaves_.Add(reinterpret_cast<const std::uint8_t*>(previous_key_.data()), previous_record_,
              leaf_offset_);
  previous_leaf_ = leaf_offset_;
}

void TreeBuilder::Add(std::string_view key, std::uint32_t record) {
  const int trailing = TrailingCount(key, fill_);
  int duplicate = 0;
  if (leaf_count_ > 0) {
    duplicate = std::min(CommonPrefix(previous_key_.data(), key), key_length_ - trailing);
  }
  int stored = key_length_ - duplicate - trailing;
  const int table_end = kLeafHeaderSize + (leaf_count_ + 1) * bits_.entry_bytes;
  if (leaf_count_ > 0 && key_end_ - stored < table_end) {
    PutLeaf(false);
    StartLeaf();
    duplicate = 0;
    stored = key_length_ - trailing;
  }
  std::uint8_t* page = leaf_.data();
  const std::uint64_t bits = record | std::uint64_t(duplicate) << bits_.record_bits |
                             std::uint64_t(trailing) << (bits_.record_bits + bits_.count_bits);
  std::uint8_t* entry = page + kLeafHeaderSize + leaf_count_ * bits_.entry_bytes;
  for (int b = 0; b < bits_.entry_bytes; ++b) entry[b] = static_cast<std::uint8_t>(bits >> (8 * b));
  key_end_ -= stored;
  std::memcpy(page + key_end_, key.data() + duplicate, static_cast<std::size_t>(stored));
  ++leaf_count_;
  std::memcpy(previous_key_.data(), key.data(), static_cast<std::size_t>(key_length_));
  previous_record_ = record;
}

TreeBuilder::NodeRows TreeBuilder::WriteInteriorLevel(const NodeRows& children) {
  const auto row_size = static_cast<std::size_t>(key_length_) + 8;
  const std::size_t count = children.size();
  const auto per_page = static_cast<std::size_t>(MaxInteriorEntries(key_length_));
  const std::size_t pages = (count + per_page - 1) / per_page;
  NodeRows level(key_length_);
  Page page;
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t first = p * per_page, last = std::min(count, first + per_page);
    const std::uint32_t offset = next_page_;
    next_page_ += kPageSize;
    page.fill(0);
    PutNodeHeader(page.data(), pages == 1 ? kRootBit : 0, static_cast<int>(last - first),
                  p > 0 ? offset - kPageSize : kNoPage,
                  p + 1 < pages ? offset + kPageSize : kNoPage);
    for (std::size_t i = first; i < last; ++i) {
      std::memcpy(page.data() + kNodeHeaderSize + (i - first) * row_size, children.Row(i),
                  row_size);
    }
    sink_.Put(offset, page);
    const std::uint8_t* last_row = children.Row(last - 1);
    level.Add(last_row, Be32(last_row + key_length_), offset);
  }
  return level;
}

std::uint32_t TreeBuilder::Finish() {
  PutLeaf(true);
  NodeRows level = std::move(leaves_);
  while (level.size() > 1) level = WriteInteriorLevel(level);
  return Be32(level.Row(0) + key_length_ + 4);
}

}  // namespace dorva::xbase::cdx
