// Explode over any bytes, fed in pieces whose size the input's length chooses (so seeds stay
// whole streams), and into a fixed block: it must end, stay inside its input and its work area, and report the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "text/memo_blocks.h"
#include "text/text_buffer.h"

namespace {

class PieceSource : public dorva::codec::ByteSource {
 public:
  PieceSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t n = size_ - at_;
    if (n > buffer.size()) n = buffer.size();
    if (n > piece_) n = piece_;
    std::memcpy(buffer.data(), data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class CountingSink : public dorva::codec::ByteSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (!bytes.empty()) last_ ^= bytes.back();
    written_ += bytes.size();
    return true;
  }

 private:
  std::size_t written_ = 0;
  std::uint8_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto work = dorva::codec::ReserveCodecWorkArea();
  static std::uint8_t text[dorva::kTextBlockSize];
  const std::size_t piece = size % 17 == 0 ? SIZE_MAX : size % 17;
  PieceSource source(data, size, piece);
  CountingSink sink;
  dorva::codec::Explode(source, sink, *work);
  // The memo path: a block source and a text block that must never be overrun.
  dorva::ExplodeBlock({data, size}, text, *work);
  return 0;
}
