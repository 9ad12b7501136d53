// Implode and explode: the compressed form of message texts (a two-byte header, then an LZ77
// bit stream under fixed code tables). Both run to completion inside the call, pull their
// input through a ByteSource and push their output through a ByteSink, and keep all their
// working state in a CodecWorkArea that the caller reserves once; neither allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/base/status.h"

namespace dorva::codec {

// Hands the codec its input. Read places up to buffer.size() bytes and returns the count;
// 0 means the input has ended.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
};

// Takes the codec's output, in pieces, in order. A failure refuses the piece (an output that
// failed, and how): the codec then stops at once and hands the sink nothing more.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status Write(std::span<const std::uint8_t> bytes) = 0;
};

// Header byte 0: how literal bytes are coded.
enum class LiteralCoding : std::uint8_t { kBinary = 0, kAscii = 1 };

// The sliding dictionary, in bytes. Header byte 1 holds its log2 minus 6 (4, 5 or 6).
enum class DictionarySize : std::uint16_t { k1024 = 1024, k2048 = 2048, k4096 = 4096 };

struct ImplodeSettings {
  LiteralCoding coding = LiteralCoding::kBinary;
  DictionarySize dictionary = DictionarySize::k4096;
};

// How an explode ended. Everything decoded before the end has been written either way.
enum class ExplodeEnd {
  kEndCode,         // the end-of-stream code was reached: the stream is whole
  kInputExhausted,  // the input ended first (a cut stream, or too short for a header)
  kDamaged,         // a copy reaches back before the start of the text
  kBadHeader,       // header byte 0 is not 00/01, or byte 1 is not 04/05/06; nothing written
  kOutputRefused,   // the sink refused a piece; what it took before stands
};

struct CodecWorkArea;
struct ExplodeWork;

// The work area lives on the heap (it is several hundred KiB); null when memory is short.
std::unique_ptr<CodecWorkArea> ReserveCodecWorkArea();
// The explode half alone (a few dozen KiB), for a caller that never implodes.
std::unique_ptr<ExplodeWork> ReserveExplodeWork();

ExplodeEnd Explode(ByteSource& source, ByteSink& sink, CodecWorkArea& work);
ExplodeEnd Explode(ByteSource& source, ByteSink& sink, ExplodeWork& work);

// Writes the header, the stream for all of the input and the end code. The failure the sink
// refused a piece with stops it, and the stream the sink took is then incomplete.
Status Implode(ByteSource& source, ByteSink& sink, CodecWorkArea& work, ImplodeSettings settings);

// The largest stream Implode writes for `text_bytes` bytes in binary mode: a literal costs at
// most 9 bits, and the parse never chooses anything dearer.
constexpr std::size_t MaxBinaryImplodeSize(std::size_t text_bytes) {
  return 2 + (text_bytes * 9 + 16 + 7) / 8;
}

}  // namespace dorva::codec
