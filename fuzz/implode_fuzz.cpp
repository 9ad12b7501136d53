// Implode over any bytes in the setting the input's length chooses, then explode: the text
// must come back whole and the stream must stay within the worst-case size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

namespace {

class BytesSource : public dorva::codec::ByteSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t n = size_ - at_;
    if (n > buffer.size()) n = buffer.size();
    std::memcpy(buffer.data(), data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class BytesSink : public dorva::codec::ByteSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<std::uint8_t> out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorva::codec;
  static const auto work = ReserveCodecWorkArea();
  const ImplodeSettings settings[] = {
      {LiteralCoding::kBinary, DictionarySize::k4096}, {LiteralCoding::kBinary, DictionarySize::k2048},
      {LiteralCoding::kBinary, DictionarySize::k1024}, {LiteralCoding::kAscii, DictionarySize::k4096},
      {LiteralCoding::kAscii, DictionarySize::k2048},  {LiteralCoding::kAscii, DictionarySize::k1024},
  };
  const ImplodeSettings setting = settings[size % 6];
  BytesSource text(data, size);
  BytesSink stream;
  if (!Implode(text, stream, *work, setting)) std::abort();  // the sink takes everything
  if (setting.coding == LiteralCoding::kBinary && stream.out.size() > MaxBinaryImplodeSize(size)) {
    std::abort();
  }
  BytesSource stream_source(stream.out.data(), stream.out.size());
  BytesSink back;
  if (Explode(stream_source, back, *work) != ExplodeEnd::kEndCode) std::abort();
  if (back.out.size() != size || (size > 0 && std::memcmp(back.out.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
