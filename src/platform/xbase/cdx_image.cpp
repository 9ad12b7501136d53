#include "platform/xbase/cdx_image.h"

#include <span>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_tree_writer.h"

namespace dorva::xbase::cdx {

// The directory is a tree like any tag's, keyed by the blank-padded tag names, with each
// tag's header offset in place of a record number. Its pages sit between its header and the
// first tag, so their number decides where the tags start, while the tags' offsets decide
// the directory's entry size: the layout is redone with more directory pages until it holds.
namespace {

std::vector<std::uint8_t> LayOut(const std::vector<ImageTag>& tags, std::uint32_t directory_pages,
                                 std::uint32_t& directory_pages_used) {
  std::vector<std::uint8_t> image(kHeaderSize + directory_pages * kPageSize, 0);
  std::vector<std::uint32_t> header_offsets;
  for (const ImageTag& tag : tags) {
    const auto header_offset = static_cast<std::uint32_t>(image.size());
    header_offsets.push_back(header_offset);
    image.resize(image.size() + kHeaderSize, 0);
    TreeBuilder tree(tag.header.key_length, tag.fill, tag.keys->MaxRecord(), image);
    tag.keys->ForEach([&](const KeyEntry& e) { tree.Add(e.key, e.record); });
    TagHeader header = tag.header;
    header.root = tree.Finish();
    WriteTagHeader(header, std::span(image).subspan(header_offset, kHeaderSize));
  }

  std::vector<std::uint8_t> directory(kHeaderSize, 0);
  const std::uint32_t max_offset = header_offsets.empty() ? 0 : header_offsets.back();
  TreeBuilder tree(kDirectoryKeyLength, ' ', max_offset, directory);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::string key = tags[i].name;
    key.resize(kDirectoryKeyLength, ' ');
    tree.Add(key, header_offsets[i]);
  }
  TagHeader header;
  header.key_length = kDirectoryKeyLength;
  header.options = kDirectoryOptions;
  header.root = tree.Finish();
  WriteTagHeader(header, directory);
  directory_pages_used = static_cast<std::uint32_t>((directory.size() - kHeaderSize) / kPageSize);
  if (directory_pages_used == directory_pages) {
    std::copy(directory.begin(), directory.end(), image.begin());
  }
  return image;
}

}  // namespace

std::vector<std::uint8_t> BuildIndexImage(const std::vector<ImageTag>& tags) {
  std::uint32_t pages = 1;
  for (;;) {
    std::uint32_t used = 0;
    std::vector<std::uint8_t> image = LayOut(tags, pages, used);
    if (used == pages) return image;
    pages = used;
  }
}

}  // namespace dorva::xbase::cdx
