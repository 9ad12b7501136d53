// A file system held in memory, for the index tests and the fuzzer: flat names, files as
// byte vectors that stay readable after the handle is gone. Never fails on its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva::xbase::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Puts a file in place (replacing one of that name) and returns its bytes for inspection.
  Bytes& Put(const std::string& path, Bytes content = {});
  // The bytes of a file, or null when there is none.
  Bytes* Get(const std::string& path);

  bool Exists(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  int Delete(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int MakeDirectory(std::string_view path) override;
  OpenedFile Open(std::string_view path, OpenMode mode) override;
  OpenedFile Create(std::string_view path) override;
  int SyncDirectoryOf(std::string_view path) override;
  std::string Expand(std::string_view path) override;

 private:
  std::map<std::string, std::shared_ptr<Bytes>, std::less<>> files_;
};

}  // namespace dorva::xbase::testing
