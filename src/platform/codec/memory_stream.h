// The codec over memory: a source that hands out bytes held in memory, and a sink that
// appends the output to a byte string the caller owns (std::string or a vector of bytes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/codec/codec.h"

namespace dorva::codec {

// Hands out `bytes`, at most `piece` bytes a read.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size(), piece_});
    if (n == 0) return 0;  // an empty source may have no address at all
    std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
};

// Appends every piece to `out`, and never refuses one.
template <typename Bytes>
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(Bytes& out) : out_(out) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    const auto* first = reinterpret_cast<const typename Bytes::value_type*>(bytes.data());
    out_.insert(out_.end(), first, first + bytes.size());
    return Status::Ok();
  }

 private:
  Bytes& out_;
};

}  // namespace dorva::codec
