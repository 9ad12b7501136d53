#include "platform/xbase/cdx_image.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_tree_feed.h"

namespace dorva::xbase::cdx {

// The directory is a tree like any tag's, keyed by the blank-padded tag names, with each
// tag's header offset in place of a record number. Its pages sit between its header and the
// first tag, so their number decides where the tags start, while the tags' offsets decide
// the directory's entry size. One leaf holds any directory of up to kTagsInOneLeaf tags;
// for more, the layout is tried without output, with more directory pages, until it holds.
namespace {

// A directory entry takes at most 5 bytes and 10 of key.
constexpr std::size_t kTagsInOneLeaf = (kPageSize - kLeafHeaderSize) / 15;

class NullSink final : public PageSink {
 public:
  void Put(std::uint32_t, std::span<const std::uint8_t>) override {}
};

// Lays the file out with room for `directory_pages`; returns how many the directory used
// (and, when that is the room it had, the file's layout in `layout`).
Result<std::uint32_t> LayOut(const std::vector<ImageTag>& tags, std::uint32_t directory_pages,
                             PageSink& sink, ImageLayout& layout, LeafSpill spill) {
  layout.roots.clear();
  std::uint32_t at = kHeaderSize + directory_pages * kPageSize;
  std::vector<std::uint32_t> header_offsets;
  std::vector<std::uint8_t> header_bytes(kHeaderSize);
  for (const ImageTag& tag : tags) {
    header_offsets.push_back(at);
    HeldPages held;
    TreeBuilder tree(tag.header.key_length, tag.fill, tag.max_record, at + kHeaderSize, held);
    Result<std::unique_ptr<RowStream>> keys = tag.keys();
    if (!keys.ok()) return keys.status();
    Result<bool> laid =
        FeedTree(**keys, static_cast<std::size_t>(tag.header.key_length), tree, held, sink, spill);
    if (!laid.ok()) return laid.status();
    if (!*laid) return directory_pages;  // the sink wants nothing more
    held.PassOnFromNow(sink);
    TagHeader header = tag.header;
    const Result<std::uint32_t> root = tree.Finish();
    if (!root.ok()) return root.status();
    header.root = *root;
    layout.roots.push_back(header.root);
    std::fill(header_bytes.begin(), header_bytes.end(), 0);
    WriteTagHeader(header, header_bytes);
    sink.Put(at, header_bytes);
    at = tree.end();
  }

  ImageSink directory;
  const std::uint32_t max_offset = header_offsets.empty() ? 0 : header_offsets.back();
  TreeBuilder tree(kDirectoryKeyLength, ' ', max_offset, kHeaderSize, directory);
  std::vector<std::string> keys;
  for (const ImageTag& tag : tags) {
    keys.push_back(tag.name);
    keys.back().resize(kDirectoryKeyLength, ' ');
  }
  std::vector<std::size_t> by_name(tags.size());
  std::iota(by_name.begin(), by_name.end(), 0);
  std::sort(by_name.begin(), by_name.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  for (std::size_t i : by_name) tree.Add(keys[i], header_offsets[i]);
  TagHeader header;
  header.key_length = kDirectoryKeyLength;
  header.options = kDirectoryOptions;
  // The directory keeps its entries in memory: nothing is put aside, nothing can fail.
  header.root = tree.Finish().value();
  directory.image.resize(tree.end(), 0);
  WriteTagHeader(header, std::span(directory.image).first(kHeaderSize));
  const std::uint32_t used = (tree.end() - kHeaderSize) / kPageSize;
  if (used == directory_pages) sink.Put(0, directory.image);
  layout.size = at;
  return used;
}

}  // namespace

Result<ImageLayout> WriteIndexImage(const std::vector<ImageTag>& tags, PageSink& sink,
                                    LeafSpill spill) {
  std::uint32_t pages = 1;
  ImageLayout layout;
  if (tags.size() > kTagsInOneLeaf) {
    NullSink none;
    for (;;) {
      Result<std::uint32_t> used = LayOut(tags, pages, none, layout, spill);
      if (!used.ok()) return used.status();
      if (*used == pages) break;
      pages = *used;
    }
  }
  if (Result<std::uint32_t> used = LayOut(tags, pages, sink, layout, spill); !used.ok()) {
    return used.status();
  }
  return layout;
}

}  // namespace dorva::xbase::cdx
