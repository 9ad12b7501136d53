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

std::vector<std::vector<std::uint8_t>> TreeBuilder::NodeRows::TakeFullChunks() {
  std::vector<std::vector<std::uint8_t>> taken;
  if (chunks_.size() < 2) return taken;
  taken.assign(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end() - 1));
  chunks_.erase(chunks_.begin(), chunks_.end() - 1);
  size_ -= taken.size() * kChunkRows;
  return taken;
}

// The rows of the leaf level in order: those put aside, read back a block at a time, then
// those held.
class TreeBuilder::LeafEntries {
 public:
  LeafEntries(const std::vector<ScratchRun>& aside, const NodeRows& held)
      : aside_(aside), held_(held), row_size_(held.row_size()) {}

  const std::uint8_t* Next() {
    while (run_ < aside_.size()) {
      if (at_ < block_.size()) {
        const std::uint8_t* row = block_.data() + at_;
        at_ += row_size_;
        return row;
      }
      const ScratchRun& run = aside_[run_];
      const std::uint64_t left = run.size() - read_;
      if (left == 0) {
        ++run_;
        read_ = 0;
        continue;
      }
      block_.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(left, (kBlockBytes / row_size_) * row_size_)));
      if (Status read = run.Read(read_, block_); !read.ok()) {
        status = read;
        return nullptr;
      }
      read_ += block_.size();
      at_ = 0;
    }
    return held_at_ < held_.size() ? held_.Row(held_at_++) : nullptr;
  }

  Status status;

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  const std::vector<ScratchRun>& aside_;
  const NodeRows& held_;
  std::size_t row_size_;
  std::size_t run_ = 0;
  std::uint64_t read_ = 0;
  std::vector<std::uint8_t> block_;
  std::size_t at_ = 0;
  std::size_t held_at_ = 0;
};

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

template <typename Next>
TreeBuilder::NodeRows TreeBuilder::WriteInteriorLevel(std::size_t count, Next&& next) {
  const auto row_size = static_cast<std::size_t>(key_length_) + 8;
  const auto per_page = static_cast<std::size_t>(MaxInteriorEntries(key_length_));
  const std::size_t pages = (count + per_page - 1) / per_page;
  NodeRows level(key_length_);
  Page page;
  std::vector<std::uint8_t> last_row(row_size);
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t first = p * per_page, last = std::min(count, first + per_page);
    const std::uint32_t offset = next_page_;
    next_page_ += kPageSize;
    page.fill(0);
    PutNodeHeader(page.data(), pages == 1 ? kRootBit : 0, static_cast<int>(last - first),
                  p > 0 ? offset - kPageSize : kNoPage,
                  p + 1 < pages ? offset + kPageSize : kNoPage);
    for (std::size_t i = first; i < last; ++i) {
      const std::uint8_t* row = next();
      if (row == nullptr) return level;
      std::memcpy(page.data() + kNodeHeaderSize + (i - first) * row_size, row, row_size);
      if (i + 1 == last) std::memcpy(last_row.data(), row, row_size);
    }
    sink_.Put(offset, page);
    level.Add(last_row.data(), Be32(last_row.data() + key_length_), offset);
  }
  return level;
}

Status TreeBuilder::PutLeafEntriesAside(ScratchFile& scratch, std::size_t kept) {
  if (leaves_.bytes() <= kept) return Status::Ok();
  std::vector<std::vector<std::uint8_t>> chunks = leaves_.TakeFullChunks();
  if (chunks.empty()) return Status::Ok();
  ScratchFile::RunWriter writer = scratch.StartRun();
  for (const std::vector<std::uint8_t>& chunk : chunks) {
    aside_rows_ += chunk.size() / leaves_.row_size();
    if (Status written = writer.Write(chunk); !written.ok()) return written;
  }
  Result<ScratchRun> run = writer.Finish();
  if (!run.ok()) return run.status();
  aside_.push_back(std::move(*run));
  return Status::Ok();
}

Result<std::uint32_t> TreeBuilder::Finish() {
  PutLeaf(true);
  const std::size_t count = aside_rows_ + leaves_.size();
  if (count == 1) return Be32(leaves_.Row(0) + key_length_ + 4);  // the one leaf is the root
  LeafEntries leaves(aside_, leaves_);
  NodeRows level = WriteInteriorLevel(count, [&] { return leaves.Next(); });
  if (!leaves.status.ok()) return leaves.status;
  aside_.clear();
  while (level.size() > 1) {
    const NodeRows children = std::move(level);
    std::size_t at = 0;
    level = WriteInteriorLevel(children.size(), [&] { return children.Row(at++); });
  }
  return Be32(level.Row(0) + key_length_ + 4);
}

}  // namespace dorva::xbase::cdx
