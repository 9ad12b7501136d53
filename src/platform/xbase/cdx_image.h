// Lays out a whole compound index file from the tags' keys: the tag directory's header and
// tree first (the tags by name), then each tag's header followed by its tree, tags in the
// order given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/cdx_header.h"
#include "platform/xbase/cdx_tree_feed.h"
#include "platform/xbase/cdx_tree_writer.h"
#include "platform/xbase/row_stream.h"

namespace dorva::xbase::cdx {

struct ImageTag {
  std::string name;  // upper case, at most kDirectoryKeyLength bytes
  TagHeader header;  // everything but the root, which the layout fills in
  std::uint8_t fill = ' ';
  std::uint32_t max_record = 0;  // the highest record among the keys
  // A walk over the tag's keys in order; a layout may walk them more than once.
  std::function<Result<std::unique_ptr<RowStream>>()> keys;
  TagHeader* root_to_set = nullptr;  // the header the caller keeps, told its root after
};

struct ImageLayout {
  std::uint32_t size = 0;            // the file's, a whole number of pages
  std::vector<std::uint32_t> roots;  // each tag's root page, in the order of `tags`
};

// Every byte of the file goes to `sink` once; `tags` have distinct names. The first key that
// cannot be read fails the layout.
// A tree's leaf entries past spill.kept bytes are put aside in spill.file while it is laid out.
Result<ImageLayout> WriteIndexImage(const std::vector<ImageTag>& tags, PageSink& sink,
                                    LeafSpill spill = {});

}  // namespace dorva::xbase::cdx
