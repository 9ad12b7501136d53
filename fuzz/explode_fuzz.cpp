// Explode over any bytes, fed in pieces whose size the input's length chooses (so seeds stay
// whole streams), and into a fixed block: it must end, stay inside its input and its work area, and report the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"
#include "text/memo_blocks.h"
#include "text/text_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto work = dorva::codec::ReserveCodecWorkArea();
  static std::uint8_t text[dorva::kTextBlockSize];
  const std::size_t piece = size % 17 == 0 ? SIZE_MAX : size % 17;
  static std::vector<std::uint8_t> exploded;
  exploded.clear();
  dorva::codec::MemorySource source({data, size}, piece);
  dorva::codec::MemorySink sink(exploded);
  dorva::codec::Explode(source, sink, *work);
  // The memo path: a block source and a text block that must never be overrun.
  dorva::ExplodeBlock({data, size}, text, *work);
  return 0;
}
