// Lays out a whole compound index file in memory from the tags' keys: the tag directory's
// header and tree first, then each tag's header followed by its tree, tags in name order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/cdx_header.h"
#include "platform/xbase/cdx_key_list.h"

namespace dorva::xbase::cdx {

struct ImageTag {
  std::string name;  // upper case, at most kDirectoryKeyLength bytes
  TagHeader header;  // everything but the root, which the layout fills in
  std::uint8_t fill = ' ';
  const KeyList* keys = nullptr;
};

// `tags` must be sorted by name. Returns the file's bytes, a whole number of pages.
std::vector<std::uint8_t> BuildIndexImage(const std::vector<ImageTag>& tags);

}  // namespace dorva::xbase::cdx
