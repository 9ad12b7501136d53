// An open file with one write-behind buffer and one read-ahead window, so that walking or
// appending many small records costs few OS calls. Reads always see the latest writes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/files/file_system.h"

namespace dorva::xbase {

class BufferedFile {
 public:
  // `size` is the file's size when it was opened.
  BufferedFile(std::unique_ptr<RandomAccessFile> file, std::uint64_t size);
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Reads up to out.size() bytes: the count read (fewer only at the end).
  Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> out);
  // Fails only when a write made now to empty the buffer fails.
  Status Write(std::uint64_t offset, std::span<const std::uint8_t> data);
  std::uint64_t Size() const { return size_; }
  Status Flush();
  Status FlushAndSync();

 private:
  static constexpr std::size_t kPendingLimit = 256 * 1024;
  static constexpr std::size_t kWindowSize = 64 * 1024;
  static constexpr std::uint64_t kLargestGap = 4096;
  static constexpr std::size_t kWriteBackBytes = std::size_t{8} << 20;

  bool OverlapsPending(std::uint64_t offset, std::size_t length) const;
  void PatchWindow(std::uint64_t offset, std::span<const std::uint8_t> data);

  std::unique_ptr<RandomAccessFile> file_;
  std::uint64_t size_;
  std::uint64_t pending_offset_ = 0;
  std::vector<std::uint8_t> pending_;
  std::size_t unsent_ = 0;  // bytes written since the disk was last asked to take them
  std::uint64_t window_offset_ = 0;
  std::vector<std::uint8_t> window_;
};

}  // namespace dorva::xbase
