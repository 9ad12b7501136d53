// Byte sources and sinks over memory, and file loading, for the codec's tests and tools.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

namespace dorva::codec::testing {

using Bytes = std::vector<std::uint8_t>;

// Hands out `bytes`, at most `piece` bytes a read.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const Bytes& bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size() - at_, piece_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class MemorySink : public ByteSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes out;
};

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
  MemorySink sink;
  const ExplodeEnd end = Explode(source, sink, work);
  return {end, std::move(sink.out)};
}

inline Bytes ImplodeBytes(const Bytes& text, CodecWorkArea& work, ImplodeSettings settings = {},
                          std::size_t piece = SIZE_MAX) {
  MemorySource source(text, piece);
  MemorySink sink;
  (void)Implode(source, sink, work, settings);  // a memory sink takes everything
  return std::move(sink.out);
}

}  // namespace dorva::codec::testing
