// Explode alone over the memos of a benchmark installation: every stream of MEMOS.BIN
// exploded into one reused buffer, as an export does before it writes the text. Prints the
// seconds taken; the streams are read into memory first.
//
// usage: explode_pass MEMOS.BIN
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "platform/codec/memory_stream.h"

int main(int argc, char** argv) {
  using namespace dorva;
  if (argc != 2) {
    std::fprintf(stderr, "usage: explode_pass MEMOS.BIN\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  auto work = codec::ReserveCodecWorkArea();
  std::string text;
  std::size_t messages = 0;
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at + 4 <= all.size(); ++messages) {
    std::uint32_t length = 0;
    std::memcpy(&length, all.data() + at, 4);
    const auto* data = reinterpret_cast<const std::uint8_t*>(all.data() + at + 4);
    at += 4 + length;
    text.clear();
    codec::MemorySource source({data, length});
    codec::MemorySink sink(text);
    codec::Explode(source, sink, *work);
    bytes += text.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu messages, %zu text bytes, explode alone %.3f s\n", messages, bytes, seconds);
  return 0;
}
