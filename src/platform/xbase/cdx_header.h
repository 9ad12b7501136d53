// The 1024-byte header that opens the tag directory and every tag: root pointer, key
// length, options, order flag and the expression pool. Parsing checks each field against
// the layout; writing produces exactly what FoxPro-compatible engines read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/base/status.h"

namespace dorva::xbase::cdx {

struct TagHeader {
  std::uint32_t root = 0;
  int key_length = 0;
  std::uint8_t options = 0;
  bool descending = false;
  std::string key_expression;
  std::string for_expression;

  bool unique() const;
};

// Reads a header. A field that makes no sense fails as a damaged index, the status's text
// saying which ("key length 0 out of range").
Result<TagHeader> ParseTagHeader(std::span<const std::uint8_t> bytes);

// Writes the 1024 bytes of a tag header (the options byte is taken as given).
void WriteTagHeader(const TagHeader& header, std::span<std::uint8_t> bytes);

}  // namespace dorva::xbase::cdx
