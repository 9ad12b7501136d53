// The codec from bytes to bytes, and file loading, for the codec's tests and benchmarks.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"

namespace dorva::codec::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Exploded {
  ExplodeEnd end;
  Bytes text;
};

inline Exploded ExplodeBytes(const Bytes& stream, CodecWorkArea& work,
                             std::size_t piece = SIZE_MAX) {
  MemorySource source(stream, piece);
  Bytes text;
  MemorySink sink(text);
  const ExplodeEnd end = Explode(source, sink, work);
  return {end, std::move(text)};
}

inline Bytes ImplodeBytes(const Bytes& text, CodecWorkArea& work, ImplodeSettings settings = {},
                          std::size_t piece = SIZE_MAX) {
  MemorySource source(text, piece);
  Bytes stream;
  MemorySink sink(stream);
  IgnoreResult(Implode(source, sink, work, settings), "a memory sink takes everything");
  return stream;
}

}  // namespace dorva::codec::testing
