// Page sinks over an index file: one that compares the laid-out bytes with the file's, so
// an unchanged index is left alone, and one that writes them, gathered into large writes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/xbase/cdx_tree_writer.h"

namespace dorva::xbase::cdx {

class FileCompareSink final : public PageSink {
 public:
  FileCompareSink(RandomAccessFile& file, std::uint64_t size) : file_(file), size_(size) {}
  void Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  bool Settled() const override { return !same_; }
  // True while every byte put so far equals the file's.
  bool same() const { return same_; }
  // Success, or the OS error of the read that failed.
  const Status& status() const { return status_; }

 private:
  RandomAccessFile& file_;
  std::uint64_t size_;
  bool same_ = true;
  Status status_;
  std::uint64_t window_offset_ = 0;
  std::vector<std::uint8_t> window_;
};

class FileWriteSink final : public PageSink {
 public:
  explicit FileWriteSink(RandomAccessFile& file) : file_(file) {}
  void Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  // Writes what is still gathered: success, or the OS error of the first failed write.
  Status Finish();

 private:
  void WritePending();

  RandomAccessFile& file_;
  Status status_;
  std::size_t unsent_ = 0;  // bytes written since the last start of a write-back
  std::uint64_t pending_offset_ = 0;
  std::vector<std::uint8_t> pending_;
};

}  // namespace dorva::xbase::cdx
