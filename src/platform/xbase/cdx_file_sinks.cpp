#include "platform/xbase/cdx_file_sinks.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase::cdx {

namespace {
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kWriteBackBytes = std::size_t{4} << 20;
}  // namespace

void FileCompareSink::Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (!same_) return;
  if (offset + std::uint64_t{bytes.size()} > size_) {
    same_ = false;
    return;
  }
  // The file is read in aligned chunks, so a small file takes one read.
  if (offset < window_offset_ || offset + bytes.size() > window_offset_ + window_.size()) {
    const std::uint64_t start = offset & ~std::uint64_t{kChunk - 1};
    const std::uint64_t wanted = std::max<std::uint64_t>(kChunk, offset + bytes.size() - start);
    window_.resize(static_cast<std::size_t>(std::min(wanted, size_ - start)));
    const Result<std::size_t> got = file_.Read(start, window_);
    if (!got.ok()) {
      status_ = got.status();
      same_ = false;
      return;
    }
    window_.resize(*got);
    window_offset_ = start;
    if (offset + bytes.size() > start + window_.size()) {
      same_ = false;
      return;
    }
  }
  same_ = std::memcmp(window_.data() + (offset - window_offset_), bytes.data(), bytes.size()) == 0;
}

void FileWriteSink::Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (offset != pending_offset_ + pending_.size() || pending_.size() + bytes.size() > kChunk) {
    WritePending();
    pending_offset_ = offset;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

// Every few megabytes written are sent on their way to the disk, so the sync that ends the
// file waits for the last few only.
void FileWriteSink::WritePending() {
  if (!pending_.empty() && status_.ok()) status_ = file_.Write(pending_offset_, pending_);
  unsent_ += pending_.size();
  if (unsent_ >= kWriteBackBytes && status_.ok()) {
    file_.StartWriteBack();
    unsent_ = 0;
  }
  pending_.clear();
}

Status FileWriteSink::Finish() {
  WritePending();
  return status_;
}

}  // namespace dorva::xbase::cdx
