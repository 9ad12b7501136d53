// Test support: a fresh directory under the system's temporary directory, removed with
// everything in it when the object goes; and a scope that runs in another directory.
#pragma once

#include <filesystem>
#include <string>

namespace dorva::test_support {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string Path(const std::string& name) const { return *this / name; }

 private:
  std::filesystem::path path_;
};

class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::filesystem::path& directory);
  ~CurrentDirectoryScope();
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace dorva::test_support
