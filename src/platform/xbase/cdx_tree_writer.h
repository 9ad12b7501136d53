// Lays out one B-tree of a compound index bottom-up from keys handed in sorted order: full
// compact leaves, then interior levels up to a single root, siblings linked on every level.
// Pages are appended to an in-memory file image, so offsets are final as they are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_format.h"

namespace dorva::xbase::cdx {

class TreeBuilder {
 public:
  // `image` must end on a page boundary; `max_record` fixes one entry size for every leaf.
  TreeBuilder(int key_length, std::uint8_t fill, std::uint32_t max_record,
              std::vector<std::uint8_t>& image);

  // Keys must come in ascending (key, record) order, each exactly key_length bytes.
  void Add(std::string_view key, std::uint32_t record);
  // Writes the last leaf and the interior levels; returns the root's offset.
  std::uint32_t Finish();

 private:
  struct NodeRef {
    std::string key;  // the last key of the node's subtree
    std::uint32_t record;
    std::uint32_t offset;
  };

  void StartLeaf();
  void CloseLeaf();
  std::vector<NodeRef> WriteInteriorLevel(const std::vector<NodeRef>& children);
  void LinkSiblings(const std::vector<NodeRef>& level);
  std::uint8_t* PageAt(std::uint32_t offset);

  int key_length_;
  std::uint8_t fill_;
  LeafBits bits_;
  std::vector<std::uint8_t>& image_;

  std::uint32_t leaf_offset_ = 0;
  int leaf_count_ = 0;
  int key_end_ = 0;  // lowest key byte of the current leaf
  std::string previous_key_;
  std::uint32_t previous_record_ = 0;
  std::vector<NodeRef> leaves_;
};

}  // namespace dorva::xbase::cdx
