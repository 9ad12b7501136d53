#include "platform/xbase/cdx_image.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "platform/xbase/cdx_format.h"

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
std::uint32_t LayOut(const std::vector<ImageTag>& tags, std::uint32_t directory_pages,
                     PageSink& sink, ImageLayout& layout) {
  layout.roots.clear();
  std::uint32_t at = kHeaderSize + directory_pages * kPageSize;
  std::vector<std::uint32_t> header_offsets;
  std::vector<std::uint8_t> header_bytes(kHeaderSize);
  for (const ImageTag& tag : tags) {
    header_offsets.push_back(at);
    TreeBuilder tree(tag.header.key_length, tag.fill, tag.keys->MaxRecord(), at + kHeaderSize,
                     sink);
    bool settled = sink.Settled();
    std::size_t added = 0;
    tag.keys->ForEach([&](std::string_view key, std::uint32_t record) {
      if (settled) return;
      tree.Add(key, record);
      if (++added % 256 == 0) settled = sink.Settled();
    });
    if (settled) return directory_pages;  // the sink wants nothing more
    TagHeader header = tag.header;
    header.root = tree.Finish();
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
  header.root = tree.Finish();
  directory.image.resize(tree.end(), 0);
  WriteTagHeader(header, std::span(directory.image).first(kHeaderSize));
  const std::uint32_t used = (tree.end() - kHeaderSize) / kPageSize;
  if (used == directory_pages) sink.Put(0, directory.image);
  layout.size = at;
  return used;
}

}  // namespace

ImageLayout WriteIndexImage(const std::vector<ImageTag>& tags, PageSink& sink) {
  std::uint32_t pages = 1;
  ImageLayout layout;
  if (tags.size() > kTagsInOneLeaf) {
    NullSink none;
    for (std::uint32_t used = 0; (used = LayOut(tags, pages, none, layout)) != pages;) pages = used;
  }
  LayOut(tags, pages, sink, layout);
  return layout;
}

}  // namespace dorva::xbase::cdx
