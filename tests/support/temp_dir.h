// The copying of fixtures into a test's scratch directory (fixtures are never opened
// in place), and the bytes of a file read and written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace dorva::xbase::testing {

using test_support::TempDirectory;

// Copies the files of a fixture folder (under the fixtures) into `dir`, writable.
inline void CopyFixture(const TempDirectory& dir, const std::string& folder) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(DORVA_FIXTURES_DIR) / folder)) {
    if (!entry.is_regular_file()) continue;
    const auto target = dir.path() / entry.path().filename();
    std::filesystem::copy_file(entry.path(), target);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

// The bytes of a file, and a file written with given bytes.
inline std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void Store(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dorva::xbase::testing
