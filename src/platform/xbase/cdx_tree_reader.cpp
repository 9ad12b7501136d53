#include "platform/xbase/cdx_tree_reader.h"

#include <cstdio>
#include <cstring>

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

std::string Hex(std::uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", offset);
  return text;
}

// The entries of one leaf page appended to `rows`, each checked to follow the row before it
// (`previous`, when not empty, is the row before the leaf's first); empty, or what is wrong.
std::string DecodeLeaf(std::uint32_t offset, const std::uint8_t* p, int key_length,
                       std::uint8_t fill, const std::vector<std::uint8_t>& previous,
                       std::vector<std::uint8_t>& rows) {
  const int count = Le16(p + 2);
  const int record_bits = p[20];
  const int duplicate_bits = p[21];
  const int trailing_bits = p[22];
  const int entry_bytes = p[23];
  if (entry_bytes < 1 || entry_bytes > 8 || record_bits < 1 || record_bits > 32 ||
      duplicate_bits > 8 || trailing_bits > 8 ||
      record_bits + duplicate_bits + trailing_bits > 8 * entry_bytes) {
    return "leaf page " + Hex(offset) + " has bit parameters that make no sense";
  }
  if (kLeafHeaderSize + count * entry_bytes > static_cast<int>(kPageSize)) {
    return "leaf page " + Hex(offset) + " key count " + std::to_string(count) +
           " does not fit the page";
  }
  const std::uint64_t record_mask = (std::uint64_t{1} << record_bits) - 1;
  const std::uint64_t duplicate_mask = (std::uint64_t{1} << duplicate_bits) - 1;
  const std::uint64_t trailing_mask = (std::uint64_t{1} << trailing_bits) - 1;
  const int table_end = kLeafHeaderSize + count * entry_bytes;
  const auto width = static_cast<std::size_t>(key_length) + 4;
  const std::size_t first = rows.size();
  rows.resize(first + static_cast<std::size_t>(count) * width);
  std::uint8_t* row = rows.data() + first;
  const std::uint8_t* before = previous.empty() ? nullptr : previous.data();
  std::vector<std::uint8_t> key(static_cast<std::size_t>(key_length), fill);
  int key_end = kPageSize;
  for (int i = 0; i < count; ++i, row += width) {
    std::uint64_t bits = 0;
    const std::uint8_t* entry = p + kLeafHeaderSize + i * entry_bytes;
    for (int b = entry_bytes - 1; b >= 0; --b) bits = bits << 8 | entry[b];
    const auto record = static_cast<std::uint32_t>(bits & record_mask);
    const int duplicate = static_cast<int>(bits >> record_bits & duplicate_mask);
    const int trailing = static_cast<int>(bits >> (record_bits + duplicate_bits) & trailing_mask);
    const int stored = key_length - duplicate - trailing;
    if (stored < 0 || (i == 0 && duplicate != 0) || key_end - stored < table_end) {
      rows.resize(first);
      return "leaf page " + Hex(offset) + " entry " + std::to_string(i + 1) +
             " has counts that do not fit the key or the page";
    }
    if (record == 0) {
      rows.resize(first);
      return "leaf page " + Hex(offset) + " holds record number 0";
    }
    key_end -= stored;
    std::memcpy(key.data() + duplicate, p + key_end, static_cast<std::size_t>(stored));
    std::memset(key.data() + key_length - trailing, fill, static_cast<std::size_t>(trailing));
    std::memcpy(row, key.data(), key.size());
    PutRowRecord(row, key.size(), record);
    // Rows compare as (key, record) byte by byte; an equal row is out of order too.
    if (before != nullptr && std::memcmp(before, row, width) >= 0) {
      rows.resize(first);
      return "leaf page " + Hex(offset) + " keys out of order";
    }
    before = row;
  }
  return {};
}

}  // namespace

TreeLeaves::TreeLeaves(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill)
    : source_(source),
      root_(root),
      key_length_(key_length),
      fill_(fill),
      visited_(static_cast<std::size_t>(source.file_size / kPageSize) + 1, false) {}

bool TreeLeaves::Fail(std::string problem) {
  if (problem_.empty()) problem_ = std::move(problem);
  return false;
}

bool TreeLeaves::Load(std::uint32_t offset, Page& page) {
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
      os_error_ = got.status().os_error();
      return Fail("read error at page " + Hex(offset));
    }
    if (offset + kPageSize > window_offset_ + window_.size()) {
      return Fail("page " + Hex(offset) + " cut short");
    }
  }
  std::memcpy(page.data(), window_.data() + (offset - window_offset_), kPageSize);
  return true;
}

bool TreeLeaves::Enter(std::uint32_t offset, std::vector<std::uint8_t>& rows, bool& leaf) {
  if (static_cast<int>(path_.size()) > kMaxDepth) {
    return Fail("tree deeper than " + std::to_string(kMaxDepth));
  }
  Page page;
  if (!Load(offset, page)) return false;
  const std::uint16_t attributes = Le16(page.data());
  if (attributes > (kRootBit | kLeafBit | kVisualFoxProBit)) {
    return Fail("page " + Hex(offset) + " has bad node attributes " + std::to_string(attributes));
  }
  leaf = (attributes & kLeafBit) != 0;
  if (leaf) return ReadLeaf(offset, page, rows);
  const int count = Le16(page.data() + 2);
  if (count < 1 || count > MaxInteriorEntries(key_length_)) {
    return Fail("interior page " + Hex(offset) + " key count " + std::to_string(count) +
                " does not fit the page");
  }
  path_.push_back({page, count, 0});
  return true;
}

bool TreeLeaves::ReadLeaf(std::uint32_t offset, const Page& page, std::vector<std::uint8_t>& rows) {
  const std::size_t first = rows.size();
  std::string problem = DecodeLeaf(offset, page.data(), key_length_, fill_, previous_, rows);
  if (!problem.empty()) return Fail(std::move(problem));
  const std::size_t width = static_cast<std::size_t>(key_length_) + 4;
  if (rows.size() > first) previous_.assign(rows.end() - static_cast<std::ptrdiff_t>(width), rows.end());
  leaf_ = offset;
  return true;
}

bool TreeLeaves::Next(std::vector<std::uint8_t>& rows) {
  if (!problem_.empty()) return false;
  bool leaf = false;
  if (!started_) {
    started_ = true;
    if (!Enter(root_, rows, leaf)) return false;
    if (leaf) return true;
  }
  while (!path_.empty()) {
    Interior& top = path_.back();
    if (top.next == top.count) {
      path_.pop_back();
      continue;
    }
    const std::uint8_t* entry =
        top.page.data() + kNodeHeaderSize + top.next++ * InteriorEntrySize(key_length_);
    if (!Enter(Be32(entry + key_length_ + 4), rows, leaf)) return false;
    if (leaf) return true;
  }
  return false;
}

TreeRead ReadTree(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill) {
  TreeRead read{KeyRows(key_length), {}, 0};
  TreeLeaves leaves(source, root, key_length, fill);
  std::vector<std::uint8_t> rows;
  const std::size_t width = read.entries.row_size();
  while (leaves.Next(rows)) {
    for (std::size_t at = 0; at < rows.size(); at += width) {
      std::memcpy(read.entries.Add(0), rows.data() + at, width);
    }
    rows.clear();
  }
  read.problem = leaves.problem();
  read.os_error = leaves.os_error();
  if (!read.problem.empty()) read.entries.Truncate(0);
  return read;
}

bool ReadLeafAt(TreeSource source, std::uint32_t offset, int key_length, std::uint8_t fill,
                std::vector<std::uint8_t>& rows, std::string& problem, int& os_error) {
  std::array<std::uint8_t, kPageSize> page;
  const Result<std::size_t> got = source.file.Read(offset, page);
  if (!got.ok() || *got != kPageSize) {
    os_error = got.ok() ? 0 : got.status().os_error();
    problem = "read error at page " + Hex(offset);
    return false;
  }
  if ((Le16(page.data()) & kLeafBit) == 0) {
    problem = "page " + Hex(offset) + " is no longer a leaf";
    return false;
  }
  problem = DecodeLeaf(offset, page.data(), key_length, fill, {}, rows);
  return problem.empty();
}

}  // namespace dorva::xbase::cdx
