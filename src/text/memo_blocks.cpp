#include "text/memo_blocks.h"

#include <algorithm>
#include <cstring>

#include "platform/base/status.h"
#include "platform/codec/memory_stream.h"

namespace dorva {
namespace {

// Fills the destination block. Text past its end is dropped, and the codec goes on to the
// stream's end, so that the caller learns whether the stream was whole.
class BlockSink final : public codec::ByteSink {
 public:
  explicit BlockSink(std::span<std::uint8_t> destination) : destination_(destination) {}

  Status Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = std::min(bytes.size(), destination_.size() - written_);
    std::memcpy(destination_.data() + written_, bytes.data(), n);
    written_ += n;
    if (n < bytes.size()) cut_ = true;
    return Status::Ok();
  }

  std::size_t written() const { return written_; }
  bool cut() const { return cut_; }

 private:
  std::span<std::uint8_t> destination_;
  std::size_t written_ = 0;
  bool cut_ = false;
};

constexpr std::size_t kShortestStreamWithText = 5;

}  // namespace

ExplodedBlock ExplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work) {
  codec::MemorySource stream(source);
  BlockSink text(destination.first(std::min<std::size_t>(destination.size(), UINT16_MAX)));
  const codec::ExplodeEnd end = codec::Explode(stream, text, work);
  if (source.size() < kShortestStreamWithText) return {0, end, false};
  return {static_cast<std::uint16_t>(text.written()), end, text.cut()};
}

std::uint32_t ImplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work) {
  codec::MemorySource text(source);
  BlockSink stream(destination);
  IgnoreResult(codec::Implode(text, stream, work, {}),
               "the destination holds any stream of the source whole: the block never refuses");
  return static_cast<std::uint32_t>(stream.written());
}

}  // namespace dorva
