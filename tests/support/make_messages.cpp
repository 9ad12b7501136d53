// Writes generated message texts into a folder as msg0000.txt, msg0001.txt, ..., for the
// tests and benchmarks that read texts from files.
//
// usage: make_messages DIRECTORY COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/message_generator.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_messages DIRECTORY COUNT [SEED]\n");
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  const long count = std::atol(argv[2]);
  const auto seed =
      argc == 4 ? std::strtoull(argv[3], nullptr, 10) : dorva::test_support::kMessageSeed;
  std::filesystem::create_directories(directory);
  for (long i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "msg%04ld.txt", i);
    std::ofstream(directory / name, std::ios::binary)
        << dorva::test_support::GenerateMessage(seed, static_cast<std::uint64_t>(i));
  }
  return 0;
}
