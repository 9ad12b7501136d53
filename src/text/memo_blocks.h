// ImplodeBlock and ExplodeBlock: the codec run from one memory block into another. The read
// callback hands out the source block; the write callback fills the destination block and
// drops whatever would not fit, so no output ever lands past its end.
#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/codec.h"

namespace dorva {

struct ExplodedBlock {
  std::uint16_t length = 0;  // text bytes at the start of the destination
  codec::ExplodeEnd end = codec::ExplodeEnd::kInputExhausted;
  bool cut = false;  // the text was longer than the destination; the surplus was dropped
};

// A stream of 4 bytes or fewer gives no text (the empty text's own stream among them), as
// with the reader's codec; `end` still says whether it was whole.
ExplodedBlock ExplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work);

// Binary coding, 4096-byte dictionary: the form every stored memo takes. Returns the stream's
// length; a destination of MaxBinaryImplodeSize(source.size()) bytes always holds it whole.
std::uint32_t ImplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work);

}  // namespace dorva
