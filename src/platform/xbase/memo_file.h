// One FoxPro memo file (.fpt): memos read by their block number and new memos added at its
// end. Every block reference and block header is checked against the file before a byte is
// read, so a damaged file gives an error naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/buffered_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

// The block a memo field's bytes name (a decimal number among blanks or NULs): 0 for none,
// nothing when they are not such a number.
std::optional<std::uint32_t> ParseMemoReference(std::string_view bytes);

class MemoFile {
 public:
  static Result<std::unique_ptr<MemoFile>> Open(FileSystem& fs, std::string_view path,
                                                OpenMode mode);
  // A new memo file holding no memos, with 64-byte blocks.
  static Status Create(FileSystem& fs, std::string_view path);

  const std::string& path() const { return path_; }
  std::uint32_t block_size() const { return block_size_; }
  std::uint32_t next_free_block() const { return next_free_; }

  // The length of the memo stored at `block`, without reading its bytes.
  Result<std::uint32_t> MemoLength(std::uint32_t block);
  // Up to out.size() bytes of the memo at `block`; the count read.
  Result<std::size_t> Read(std::uint32_t block, std::span<std::uint8_t> out);
  // The first `cap` bytes at most of the memo at `block` into the front of `room`, which
  // grows to hold them and never shrinks; the memo's stored length.
  Result<std::uint32_t> ReadInto(std::uint32_t block, std::vector<std::uint8_t>& room,
                                 std::size_t cap);
  // Stores the bytes as a new text memo at the end of the file; its first block.
  Result<std::uint32_t> Write(std::span<const std::uint8_t> bytes);
  Status Flush(bool sync);

 private:
  // The first out.size() bytes of the memo at `block`, which are known to be stored.
  Status ReadStored(std::uint32_t block, std::span<std::uint8_t> out);

  MemoFile(std::string path, std::unique_ptr<RandomAccessFile> file, std::uint64_t size)
      : path_(std::move(path)), file_(std::move(file), size) {}
  Status IoError(const Status& failure, std::string_view what) const;

  std::string path_;
  BufferedFile file_;
  std::uint32_t block_size_ = 0;
  std::uint32_t next_free_ = 0;
  bool changed_ = false;
  bool write_failed_ = false;
};

}  // namespace dorva::xbase
