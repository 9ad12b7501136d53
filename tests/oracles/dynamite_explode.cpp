// Explodes every file named on the command line into FILE.out with Debian's libdynamite, an
// implementation independent of ours (binary literal coding only). Its output is capped,
// since it does not stop at every fault by itself. Exits 1 when any stream fails.
extern "C" {
#include <libdynamite.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCap = 16 << 20;

struct Io {
  std::vector<char> in;
  std::size_t at = 0;
  std::vector<char> out;
};

std::size_t Read(void* buffer, std::size_t size, void* cookie) {
  auto* io = static_cast<Io*>(cookie);
  const std::size_t n = std::min(size, io->in.size() - io->at);
  std::memcpy(buffer, io->in.data() + io->at, n);
  io->at += n;
  return n;
}

std::size_t Write(void* buffer, std::size_t size, void* cookie) {
  auto* io = static_cast<Io*>(cookie);
  if (io->out.size() + size > kCap) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  io->out.insert(io->out.end(), bytes, bytes + size);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Io io{{std::istreambuf_iterator<char>(in), {}}, 0, {}};
    if (dynamite_explode(Read, Write, &io) != DYNAMITE_SUCCESS) {
      std::fprintf(stderr, "%s: libdynamite could not explode it\n", argv[i]);
      ++failed;
      continue;
    }
    std::ofstream(std::string(argv[i]) + ".out", std::ios::binary).write(io.out.data(),
                                                                         static_cast<std::streamsize>(io.out.size()));
  }
  return failed ? 1 : 0;
}
