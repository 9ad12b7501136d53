// One dBASE memo file (.dbt), read only. dBASE III keeps each memo from the start of its
// 512-byte block up to two 1A hex bytes; dBASE IV starts a memo with FF FF 08 00 and its
// length, and keeps its block size in the header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/buffered_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

class DbtFile {
 public:
  static Result<std::unique_ptr<DbtFile>> Open(FileSystem& fs, std::string_view path);

  const std::string& path() const { return path_; }
  std::uint32_t block_size() const { return block_size_; }
  // The bytes of the memo at `block`, checked against the file.
  Result<std::vector<std::uint8_t>> Read(std::uint32_t block);

 private:
  DbtFile(std::string path, std::unique_ptr<RandomAccessFile> file, std::uint64_t size)
      : path_(std::move(path)), file_(std::move(file), size) {}
  Result<std::vector<std::uint8_t>> ReadToEndMark(std::uint64_t offset);

  std::string path_;
  BufferedFile file_;
  std::uint32_t block_size_ = 512;
};

}  // namespace dorva::xbase
