// Any bytes as keyboard input, with a zero byte also standing for a pause longer than the Esc
// wait: the decoder must never make more keys than it was fed bytes, and must hold nothing
// after a pause.
#include <cstddef>
#include <cstdint>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dorva::console::KeyDecoder decoder;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      decoder.Pause();
      if (decoder.holding()) __builtin_trap();
    }
    decoder.Feed(data[i]);
    while (decoder.TakeKey()) ++keys;
    if (keys > i + 1) __builtin_trap();
  }
  return 0;
}
