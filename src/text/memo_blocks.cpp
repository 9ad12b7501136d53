#include "text/memo_blocks.h"

#include <algorithm>
#include <cstring>

namespace dorva {
namespace {

// The transfer state: read position and bytes remaining in the source, write position in
// the destination.
class BlockTransfer : public codec::ByteSource, public codec::ByteSink {
 public:
  BlockTransfer(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination)
      : source_(source), destination_(destination) {}

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), source_.size() - read_);
    if (n == 0) return 0;  // an empty source may have no address at all
    std::memcpy(buffer.data(), source_.data() + read_, n);
    read_ += n;
    return n;
  }

  // Text past the end of the destination is dropped, and the codec goes on to the stream's
  // end, so that the caller learns whether the stream was whole.
  bool Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = std::min(bytes.size(), destination_.size() - written_);
    std::memcpy(destination_.data() + written_, bytes.data(), n);
    written_ += n;
    if (n < bytes.size()) cut_ = true;
    return true;
  }

  std::size_t written() const { return written_; }
  bool cut() const { return cut_; }

 private:
  std::span<const std::uint8_t> source_;
  std::span<std::uint8_t> destination_;
  std::size_t read_ = 0;
  std::size_t written_ = 0;
  bool cut_ = false;
};

constexpr std::size_t kShortestStreamWithText = 5;

}  // namespace

ExplodedBlock ExplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work) {
  BlockTransfer transfer(source, destination.first(std::min<std::size_t>(destination.size(),
                                                                         UINT16_MAX)));
  const codec::ExplodeEnd end = codec::Explode(transfer, transfer, work);
  if (source.size() < kShortestStreamWithText) return {0, end, false};
  return {static_cast<std::uint16_t>(transfer.written()), end, transfer.cut()};
}

std::uint32_t ImplodeBlock(std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, codec::CodecWorkArea& work) {
  BlockTransfer transfer(source, destination);
  // The destination holds any stream of the source whole: the transfer never refuses.
  (void)codec::Implode(transfer, transfer, work, {});
  return static_cast<std::uint32_t>(transfer.written());
}

}  // namespace dorva
