#include "platform/xbase/cdx_tree_writer.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase::cdx {

// A leaf entry keeps only the bytes its key does not share with the previous key of the
// same page (the duplicate count, at most key length - trailing) nor with the fill run at
// its end (the trailing count). The first key of a leaf shares nothing, so each leaf reads
// on its own. A leaf takes keys while its entry table and key bytes fit; the free-bytes
// field is the exact gap between them.
namespace {
int TrailingCount(std::string_view key, std::uint8_t fill) {
  int n = 0;
  for (auto it = key.rbegin(); it != key.rend() && static_cast<std::uint8_t>(*it) == fill; ++it) {
    ++n;
  }
  return n;
}

int CommonPrefix(std::string_view a, std::string_view b) {
  const auto limit = std::min(a.size(), b.size());
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return static_cast<int>(n);
}

void PutNodeHeader(std::uint8_t* page, std::uint16_t attributes, int count) {
  PutLe16(page, attributes);
  PutLe16(page + 2, static_cast<std::uint32_t>(count));
  PutLe32(page + 4, kNoPage);
  PutLe32(page + 8, kNoPage);
}
}  // namespace

TreeBuilder::TreeBuilder(int key_length, std::uint8_t fill, std::uint32_t max_record,
                         std::vector<std::uint8_t>& image)
    : key_length_(key_length),
      fill_(fill),
      bits_(LeafBitsFor(key_length, max_record)),
      image_(image) {
  StartLeaf();
}

std::uint8_t* TreeBuilder::PageAt(std::uint32_t offset) { return image_.data() + offset; }

void TreeBuilder::StartLeaf() {
  leaf_offset_ = static_cast<std::uint32_t>(image_.size());
  image_.resize(image_.size() + kPageSize, 0);
  leaf_count_ = 0;
  key_end_ = kPageSize;
}

void TreeBuilder::CloseLeaf() {
  std::uint8_t* page = PageAt(leaf_offset_);
  PutNodeHeader(page, kLeafBit, leaf_count_);
  const int table_end = kLeafHeaderSize + leaf_count_ * bits_.entry_bytes;
  PutLe16(page + 12, static_cast<std::uint32_t>(key_end_ - table_end));
  PutLe32(page + 14, static_cast<std::uint32_t>((std::uint64_t{1} << bits_.record_bits) - 1));
  page[18] = static_cast<std::uint8_t>((1 << bits_.count_bits) - 1);
  page[19] = page[18];
  page[20] = static_cast<std::uint8_t>(bits_.record_bits);
  page[21] = static_cast<std::uint8_t>(bits_.count_bits);
  page[22] = static_cast<std::uint8_t>(bits_.count_bits);
  page[23] = static_cast<std::uint8_t>(bits_.entry_bytes);
  leaves_.push_back({previous_key_, previous_record_, leaf_offset_});
}

void TreeBuilder::Add(std::string_view key, std::uint32_t record) {
  const int trailing = TrailingCount(key, fill_);
  int duplicate = 0;
  if (leaf_count_ > 0) duplicate = std::min(CommonPrefix(previous_key_, key), key_length_ - trailing);
  int stored = key_length_ - duplicate - trailing;
  const int table_end = kLeafHeaderSize + (leaf_count_ + 1) * bits_.entry_bytes;
  if (leaf_count_ > 0 && key_end_ - stored < table_end) {
    CloseLeaf();
    StartLeaf();
    duplicate = 0;
    stored = key_length_ - trailing;
  }
  std::uint8_t* page = PageAt(leaf_offset_);
  const std::uint64_t bits = record | std::uint64_t(duplicate) << bits_.record_bits |
                             std::uint64_t(trailing) << (bits_.record_bits + bits_.count_bits);
  std::uint8_t* entry = page + kLeafHeaderSize + leaf_count_ * bits_.entry_bytes;
  for (int b = 0; b < bits_.entry_bytes; ++b) entry[b] = static_cast<std::uint8_t>(bits >> (8 * b));
  key_end_ -= stored;
  std::memcpy(page + key_end_, key.data() + duplicate, static_cast<std::size_t>(stored));
  ++leaf_count_;
  previous_key_.assign(key);
  previous_record_ = record;
}

std::vector<TreeBuilder::NodeRef> TreeBuilder::WriteInteriorLevel(
    const std::vector<NodeRef>& children) {
  const int per_page = MaxInteriorEntries(key_length_);
  const int entry_size = InteriorEntrySize(key_length_);
  std::vector<NodeRef> level;
  for (std::size_t first = 0; first < children.size(); first += per_page) {
    const std::size_t last = std::min(children.size(), first + per_page);
    const auto offset = static_cast<std::uint32_t>(image_.size());
    image_.resize(image_.size() + kPageSize, 0);
    std::uint8_t* page = PageAt(offset);
    PutNodeHeader(page, 0, static_cast<int>(last - first));
    for (std::size_t i = first; i < last; ++i) {
      std::uint8_t* entry = page + kNodeHeaderSize + (i - first) * entry_size;
      std::memcpy(entry, children[i].key.data(), static_cast<std::size_t>(key_length_));
      PutBe32(entry + key_length_, children[i].record);
      PutBe32(entry + key_length_ + 4, children[i].offset);
    }
    level.push_back({children[last - 1].key, children[last - 1].record, offset});
  }
  return level;
}

void TreeBuilder::LinkSiblings(const std::vector<NodeRef>& level) {
  for (std::size_t i = 0; i < level.size(); ++i) {
    std::uint8_t* page = PageAt(level[i].offset);
    PutLe32(page + 4, i > 0 ? level[i - 1].offset : kNoPage);
    PutLe32(page + 8, i + 1 < level.size() ? level[i + 1].offset : kNoPage);
  }
}

std::uint32_t TreeBuilder::Finish() {
  CloseLeaf();
  std::vector<NodeRef> level = std::move(leaves_);
  LinkSiblings(level);
  while (level.size() > 1) {
    level = WriteInteriorLevel(level);
    LinkSiblings(level);
  }
  std::uint8_t* root = PageAt(level.front().offset);
  PutLe16(root, Le16(root) | kRootBit);
  return level.front().offset;
}

}  // namespace dorva::xbase::cdx
