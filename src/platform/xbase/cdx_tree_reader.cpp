#include "platform/xbase/cdx_tree_reader.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/xbase/cdx_format.h"

namespace dorva::xbase::cdx {

// A tree is walked from the root down, each interior entry's child in turn, so the leaves
// come in key order. The sibling links are not followed. Each page may be met once: a
// second visit means a loop. Leaf entries are bit fields in a little-endian integer: the
// record number, then the duplicate count (bytes shared with the previous key of the same
// page), then the trailing count (fill bytes cut off the end). The remaining key bytes are
// packed from the end of the page downwards.
namespace {

constexpr int kMaxDepth = 64;
constexpr std::uint64_t kWindowSize = 64 * 1024;

using Page = std::array<std::uint8_t, kPageSize>;

std::string Hex(std::uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", offset);
  return text;
}

class TreeWalk {
 public:
  TreeWalk(TreeSource source, int key_length, std::uint8_t fill)
      : source_(source),
        key_length_(key_length),
        fill_(fill),
        result_{KeyRows(key_length), {}, 0},
        visited_(static_cast<std::size_t>(source.file_size / kPageSize) + 1, false) {}

  TreeRead Run(std::uint32_t root) {
    Visit(root, 0);
    if (!result_.problem.empty()) result_.entries.Truncate(0);
    return std::move(result_);
  }

 private:
  bool Fail(std::string problem) {
    if (result_.problem.empty()) result_.problem = std::move(problem);
    return false;
  }

  bool Load(std::uint32_t offset, Page& page) {
    if (offset % kPageSize != 0) return Fail("page " + Hex(offset) + " not on a page boundary");
    if (offset < kHeaderSize || offset + std::uint64_t{kPageSize} > source_.file_size) {
      return Fail("page " + Hex(offset) + " out of range");
    }
    if (visited_[offset / kPageSize]) {
      return Fail("page " + Hex(offset) + " reached twice (loop in the tree)");
    }
    visited_[offset / kPageSize] = true;
    // Pages are read through an aligned window, as a bulk-built tree lies in page order.
    if (offset < window_offset_ || offset + kPageSize > window_offset_ + window_.size()) {
      window_offset_ = offset & ~std::uint64_t{kWindowSize - 1};
      window_.resize(kWindowSize);
      const Result<std::size_t> got = source_.file.Read(window_offset_, window_);
      window_.resize(got.ok() ? *got : 0);
      if (!got.ok()) {
        result_.os_error = got.status().os_error();
        return Fail("read error at page " + Hex(offset));
      }
      if (offset + kPageSize > window_offset_ + window_.size()) {
        return Fail("page " + Hex(offset) + " cut short");
      }
    }
    std::memcpy(page.data(), window_.data() + (offset - window_offset_), kPageSize);
    return true;
  }

  bool Visit(std::uint32_t offset, int depth) {
    if (depth > kMaxDepth) return Fail("tree deeper than " + std::to_string(kMaxDepth));
    Page page;
    if (!Load(offset, page)) return false;
    const std::uint16_t attributes = Le16(page.data());
    if (attributes > (kRootBit | kLeafBit | kVisualFoxProBit)) {
      return Fail("page " + Hex(offset) + " has bad node attributes " +
                  std::to_string(attributes));
    }
    if (attributes & kLeafBit) return ReadLeaf(offset, page);
    return ReadInterior(offset, page, depth);
  }

  bool ReadInterior(std::uint32_t offset, const Page& page, int depth) {
    const int count = Le16(page.data() + 2);
    const int size = InteriorEntrySize(key_length_);
    if (count < 1 || count > MaxInteriorEntries(key_length_)) {
      return Fail("interior page " + Hex(offset) + " key count " + std::to_string(count) +
                  " does not fit the page");
    }
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* entry = page.data() + kNodeHeaderSize + i * size;
      if (!Visit(Be32(entry + key_length_ + 4), depth + 1)) return false;
    }
    return true;
  }

  bool ReadLeaf(std::uint32_t offset, const Page& page) {
    const std::uint8_t* p = page.data();
    const int count = Le16(p + 2);
    const int record_bits = p[20];
    const int duplicate_bits = p[21];
    const int trailing_bits = p[22];
    const int entry_bytes = p[23];
    if (entry_bytes < 1 || entry_bytes > 8 || record_bits < 1 || record_bits > 32 ||
        duplicate_bits > 8 || trailing_bits > 8 ||
        record_bits + duplicate_bits + trailing_bits > 8 * entry_bytes) {
      return Fail("leaf page " + Hex(offset) + " has bit parameters that make no sense");
    }
    if (kLeafHeaderSize + count * entry_bytes > static_cast<int>(kPageSize)) {
      return Fail("leaf page " + Hex(offset) + " key count " + std::to_string(count) +
                  " does not fit the page");
    }
    const std::uint64_t record_mask = (std::uint64_t{1} << record_bits) - 1;
    const std::uint64_t duplicate_mask = (std::uint64_t{1} << duplicate_bits) - 1;
    const std::uint64_t trailing_mask = (std::uint64_t{1} << trailing_bits) - 1;
    const int table_end = kLeafHeaderSize + count * entry_bytes;
    int key_end = kPageSize;
    std::string key(static_cast<std::size_t>(key_length_), static_cast<char>(fill_));
    for (int i = 0; i < count; ++i) {
      std::uint64_t bits = 0;
      const std::uint8_t* entry = p + kLeafHeaderSize + i * entry_bytes;
      for (int b = entry_bytes - 1; b >= 0; --b) bits = bits << 8 | entry[b];
      const auto record = static_cast<std::uint32_t>(bits & record_mask);
      const int duplicate = static_cast<int>(bits >> record_bits & duplicate_mask);
      const int trailing = static_cast<int>(bits >> (record_bits + duplicate_bits) & trailing_mask);
      const int stored = key_length_ - duplicate - trailing;
      if (stored < 0 || (i == 0 && duplicate != 0) || key_end - stored < table_end) {
        return Fail("leaf page " + Hex(offset) + " entry " + std::to_string(i + 1) +
                    " has counts that do not fit the key or the page");
      }
      if (record == 0) return Fail("leaf page " + Hex(offset) + " holds record number 0");
      key_end -= stored;
      std::memcpy(key.data() + duplicate, p + key_end, static_cast<std::size_t>(stored));
      std::memset(key.data() + key_length_ - trailing, fill_, static_cast<std::size_t>(trailing));
      if (!InOrder(key, record)) {
        return Fail("leaf page " + Hex(offset) + " keys out of order");
      }
      result_.entries.Add(key, record);
    }
    return true;
  }

  bool InOrder(const std::string& key, std::uint32_t record) const {
    if (result_.entries.empty()) return true;
    const std::size_t last = result_.entries.size() - 1;
    const int order = result_.entries.Key(last).compare(key);
    return order < 0 || (order == 0 && result_.entries.Record(last) < record);
  }

  TreeSource source_;
  int key_length_;
  std::uint8_t fill_;
  TreeRead result_;
  std::vector<bool> visited_;
  std::uint64_t window_offset_ = 0;
  std::vector<std::uint8_t> window_;
};

}  // namespace

TreeRead ReadTree(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill) {
  return TreeWalk(source, key_length, fill).Run(root);
}

}  // namespace dorva::xbase::cdx
