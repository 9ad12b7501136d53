// Implode over any bytes in the setting the input's length chooses, then explode: the text
// must come back whole and the stream must stay within the worst-case size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorva::codec;
  static const auto work = ReserveCodecWorkArea();
  const ImplodeSettings settings[] = {
      {LiteralCoding::kBinary, DictionarySize::k4096}, {LiteralCoding::kBinary, DictionarySize::k2048},
      {LiteralCoding::kBinary, DictionarySize::k1024}, {LiteralCoding::kAscii, DictionarySize::k4096},
      {LiteralCoding::kAscii, DictionarySize::k2048},  {LiteralCoding::kAscii, DictionarySize::k1024},
  };
  const ImplodeSettings setting = settings[size % 6];
  std::vector<std::uint8_t> stream;
  MemorySource text({data, size});
  MemorySink stream_sink(stream);
  if (!Implode(text, stream_sink, *work, setting).ok()) std::abort();  // the sink takes everything
  if (setting.coding == LiteralCoding::kBinary && stream.size() > MaxBinaryImplodeSize(size)) {
    std::abort();
  }
  std::vector<std::uint8_t> back;
  MemorySource stream_source(stream);
  MemorySink back_sink(back);
  if (Explode(stream_source, back_sink, *work) != ExplodeEnd::kEndCode) std::abort();
  if (back.size() != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
