// Lays out one B-tree of a compound index bottom-up from keys handed in sorted order: full
// compact leaves, then interior levels up to a single root, siblings linked on every level.
// Pages go to a sink as soon as they are final, at offsets that follow on from the first
// page, so a tree of any size is laid out in a page's worth of memory plus one entry for
// each leaf.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/cdx_format.h"
#include "platform/xbase/scratch_file.h"

namespace dorva::xbase::cdx {

// Where the bytes of a laid-out file go, each piece at its offset.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) = 0;
  // True when the sink needs no more bytes, so the layout may stop.
  virtual bool Settled() const { return false; }
};

// Keeps every piece in one in-memory image.
class ImageSink final : public PageSink {
 public:
  void Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> image;
};

class TreeBuilder {
 public:
  // `first_page` is where the tree's first page goes; `max_record` fixes one entry size for
  // every leaf.
  TreeBuilder(int key_length, std::uint8_t fill, std::uint32_t max_record, std::uint32_t first_page,
              PageSink& sink);

  // Keys must come in ascending (key, record) order, each exactly key_length bytes.
  void Add(std::string_view key, std::uint32_t record);
  // Past `kept` bytes of them, the entries gathered for the leaves are put aside in a run in
  // `scratch`, to be read back when the level above is written; never while an Add runs.
  Status PutLeafEntriesAside(ScratchFile& scratch, std::size_t kept);
  // Writes the last leaf and the interior levels; returns the root's offset, or the failure
  // to read back the entries put aside.
  Result<std::uint32_t> Finish();
  // The offset just past the tree's last page.
  std::uint32_t end() const { return next_page_; }

 private:
  using Page = std::array<std::uint8_t, kPageSize>;
  // The entries a level gives the level above: key, record BE32, offset BE32 for each node,
  // kept in fixed chunks so that growing them never copies.
  class NodeRows {
   public:
    explicit NodeRows(int key_length) : row_size_(static_cast<std::size_t>(key_length) + 8) {}
    void Add(const std::uint8_t* key, std::uint32_t record, std::uint32_t offset);
    const std::uint8_t* Row(std::size_t i) const {
      return chunks_[i / kChunkRows].data() + (i % kChunkRows) * row_size_;
    }
    std::size_t size() const { return size_; }
    std::size_t row_size() const { return row_size_; }
    std::size_t bytes() const { return size_ * row_size_; }
    // Hands the whole chunks but the last over, in order, leaving the rest.
    std::vector<std::vector<std::uint8_t>> TakeFullChunks();

   private:
    static constexpr std::size_t kChunkRows = 1024;
    std::size_t row_size_;
    std::size_t size_ = 0;
    std::vector<std::vector<std::uint8_t>> chunks_;
  };
  class LeafEntries;

  void StartLeaf();
  void PutLeaf(bool last);
  // Writes one level above the `count` rows `next` gives in turn and returns that level's
  // rows; `next` gives null when the rows cannot be had.
  template <typename Next>
  NodeRows WriteInteriorLevel(std::size_t count, Next&& next);

  int key_length_;
  std::uint8_t fill_;
  LeafBits bits_;
  PageSink& sink_;
  std::uint32_t next_page_;

  Page leaf_{};
  std::uint32_t leaf_offset_ = 0;
  std::uint32_t previous_leaf_ = kNoPage;
  int leaf_count_ = 0;
  int key_end_ = 0;  // lowest key byte of the current leaf
  std::array<char, kMaxKeyLength> previous_key_{};
  std::uint32_t previous_record_ = 0;
  NodeRows leaves_;  // one row per written leaf, but those put aside
  std::vector<ScratchRun> aside_;  // the leaves' first rows, in order
  std::size_t aside_rows_ = 0;
};

}  // namespace dorva::xbase::cdx
