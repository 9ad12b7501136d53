// The codec alone over the memos of a benchmark installation: every stream of MEMOS.BIN
// exploded and the text imploded again, one message at a time, as the conversion does it.
// Prints the seconds taken; the streams are read into memory first.
//
// usage: codec_pass MEMOS.BIN
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codec/codec_work_area.h"
#include "text/memo_blocks.h"
#include "text/text_buffer.h"

int main(int argc, char** argv) {
  using namespace dorva;
  if (argc != 2) {
    std::fprintf(stderr, "usage: codec_pass MEMOS.BIN\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  auto work = codec::ReserveCodecWorkArea();
  std::vector<std::uint8_t> text(kTextBlockSize);
  std::vector<std::uint8_t> stream(codec::MaxBinaryImplodeSize(kTextBlockSize));
  std::size_t messages = 0;
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at + 4 <= all.size(); ++messages) {
    std::uint32_t length = 0;
    std::memcpy(&length, all.data() + at, 4);
    const auto* data = reinterpret_cast<const std::uint8_t*>(all.data() + at + 4);
    at += 4 + length;
    const ExplodedBlock exploded = ExplodeBlock({data, length}, text, *work);
    ImplodeBlock({text.data(), exploded.length}, stream, *work);
    bytes += exploded.length;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu messages, %zu text bytes, codec alone %.3f s\n", messages, bytes, seconds);
  return 0;
}
