// Walks one B-tree of a compound index (a tag or the tag directory) and returns its entries
// in stored order. Every page is checked as it is read; a damaged tree gives a text saying
// what is wrong, never a crash or a hang.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_rows.h"

namespace dorva::xbase::cdx {

struct TreeSource {
  RandomAccessFile& file;
  std::uint64_t file_size = 0;
};

struct TreeRead {
  KeyRows entries;  // in stored order
  std::string problem;  // empty when the walk succeeded
  int os_error = 0;
};

// `fill` is the byte a key's trailing count stands for (blank, or 0x00 for numeric keys).
TreeRead ReadTree(TreeSource source, std::uint32_t root, int key_length, std::uint8_t fill);

}  // namespace dorva::xbase::cdx
