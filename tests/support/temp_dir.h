// A scratch directory for one test, removed with everything in it when the test ends, and
// the copying of shared fixtures into it (fixtures are never opened in place).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dorva::xbase::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorva-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // Copies the files of a fixture folder (under the shared directory) here, writable.
  void CopyFixture(const std::string& folder) const {
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(DORVA_SHARED_DIR) / "fixtures" / folder)) {
      if (!entry.is_regular_file()) continue;
      const auto target = path_ / entry.path().filename();
      std::filesystem::copy_file(entry.path(), target);
      std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }

 private:
  std::filesystem::path path_;
};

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
