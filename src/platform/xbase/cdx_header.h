// The 1024-byte header that opens the tag directory and every tag: root pointer, key
// length, options, order flag, the expression pool and, from Visual FoxPro, the name of a
// collation sequence. Parsing checks each field against the layout; writing produces
// exactly what FoxPro-compatible engines read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/base/status.h"

namespace dorva::xbase::cdx {

// The collation sequence a tag's keys are ordered by, as Visual FoxPro names it among the
// header's reserved bytes ("PINYIN", "GENERAL", "MACHINE"), and where it stands there;
// no name for the machine order of FoxPro 2.x.
struct Collation {
  std::string name;
  int at = 0;
  friend bool operator==(const Collation&, const Collation&) = default;
};

struct TagHeader {
  std::uint32_t root = 0;
  int key_length = 0;
  std::uint8_t options = 0;
  bool descending = false;
  std::string key_expression;
  std::string for_expression;
  Collation collation = {};

  bool unique() const;
};

// Reads a header. A field that makes no sense fails as a damaged index, the status's text
// saying which ("key length 0 out of range").
Result<TagHeader> ParseTagHeader(std::span<const std::uint8_t> bytes);

// Writes the 1024 bytes of a tag header (the options byte is taken as given).
void WriteTagHeader(const TagHeader& header, std::span<std::uint8_t> bytes);

}  // namespace dorva::xbase::cdx
