// Lays out a whole compound index file from the tags' keys: the tag directory's header and
// tree first (the tags by name), then each tag's header followed by its tree, tags in the
// order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/cdx_header.h"
#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/cdx_tree_writer.h"

namespace dorva::xbase::cdx {

struct ImageTag {
  std::string name;  // upper case, at most kDirectoryKeyLength bytes
  TagHeader header;  // everything but the root, which the layout fills in
  std::uint8_t fill = ' ';
  const KeyList* keys = nullptr;
  TagHeader* root_to_set = nullptr;  // the header the caller keeps, told its root after
};

struct ImageLayout {
  std::uint32_t size = 0;            // the file's, a whole number of pages
  std::vector<std::uint32_t> roots;  // each tag's root page, in the order of `tags`
};

// Every byte of the file goes to `sink` once; `tags` have distinct names.
ImageLayout WriteIndexImage(const std::vector<ImageTag>& tags, PageSink& sink);

}  // namespace dorva::xbase::cdx
