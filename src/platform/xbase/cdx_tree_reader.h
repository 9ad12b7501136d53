// Walks one B-tree of a compound index (a tag or the tag directory) and gives its entries
// in stored order, a leaf at a time or all at once. Every page is checked as it is read; a
// damaged tree gives a text saying what is wrong, never a crash or a hang.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/cdx_format.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_rows.h"

namespace dorva::xbase::cdx {

struct TreeSource {
  RandomAccessFile& file;
  std::uint64_t file_size = 0;
};

// The leaves of a tree in key order, each read when it is asked for, so a tree of any size
// is walked in a page a level and one window of the file.
class TreeLeaves {
 public:
  // `fill` is the byte a key's trailing count stands for (blank, or 0x00 for numeric keys).
  TreeLeaves(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill);

  // Appends the next leaf's entries to `rows` as rows (key, record BE32; see key_rows.h).
  // False at the end of the tree or at a fault, which problem() then names.
  bool Next(std::vector<std::uint8_t>& rows);
  // The offset of the leaf Next gave last.
  std::uint32_t leaf() const { return leaf_; }
  // Empty while the walk has met no fault.
  const std::string& problem() const { return problem_; }
  int os_error() const { return os_error_; }

 private:
  using Page = std::array<std::uint8_t, kPageSize>;
  struct Interior {
    Page page;
    int count = 0;
    int next = 0;  // the entry whose child is visited next
  };

  bool Fail(std::string problem);
  bool Load(std::uint32_t offset, Page& page);
  // Reads the page at `offset`: a leaf's entries go to `rows`, an interior page is pushed.
  bool Enter(std::uint32_t offset, std::vector<std::uint8_t>& rows, bool& leaf);
  bool ReadLeaf(std::uint32_t offset, const Page& page, std::vector<std::uint8_t>& rows);

  TreeSource source_;
  std::uint32_t root_;
  int key_length_;
  std::uint8_t fill_;
  bool started_ = false;
  std::vector<Interior> path_;  // the interior pages from the root down to the current leaf
  std::uint32_t leaf_ = kNoPage;
  std::vector<std::uint8_t> previous_;  // the last row given, for the order check
  std::vector<bool> visited_;
  std::uint64_t window_offset_ = 0;
  std::vector<std::uint8_t> window_;
  std::string problem_;
  int os_error_ = 0;
};

struct TreeRead {
  KeyRows entries;  // in stored order
  std::string problem;  // empty when the walk succeeded
  int os_error = 0;
};

TreeRead ReadTree(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill);

// The entries of the leaf at `offset` of a tree already walked whole, appended to `rows`;
// false, with `problem` set, when the page cannot be read or is no leaf.
bool ReadLeafAt(TreeSource source, std::uint32_t offset, int key_length, std::uint8_t fill,
                std::vector<std::uint8_t>& rows, std::string& problem, int& os_error);

}  // namespace dorva::xbase::cdx
