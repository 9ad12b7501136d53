#include "platform/xbase/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase {

BufferedFile::BufferedFile(std::unique_ptr<RandomAccessFile> file, std::uint64_t size)
    : file_(std::move(file)), size_(size) {}

bool BufferedFile::OverlapsPending(std::uint64_t offset, std::size_t length) const {
  if (pending_.empty()) return false;
  return offset < pending_offset_ + pending_.size() && pending_offset_ < offset + length;
}

Result<std::size_t> BufferedFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  if (OverlapsPending(offset, out.size())) {
    if (Status flushed = Flush(); !flushed.ok()) return flushed;
  }
  // A read of 64 KiB or more gains nothing from the window, so it goes straight to the file and
  // leaves the window as it was.
  if (out.size() >= kWindowSize) return file_->Read(offset, out);
  const bool in_window =
      offset >= window_offset_ && offset + out.size() <= window_offset_ + window_.size();
  if (!in_window) {
    window_.resize(kWindowSize);
    Result<std::size_t> n = file_->Read(offset, window_);
    if (!n.ok()) {
      // The window was already resized for the read, so after a failure it holds no file bytes and
      // must not serve a later read.
      window_.clear();
      return n;
    }
    window_.resize(*n);
    window_offset_ = offset;
    // The flush above covers only the range asked for. With bytes pending at 1000, a read of 10
    // bytes at 0 flushes nothing, yet the window it fills may reach past 1000.
    PatchWindow(pending_offset_, pending_);  // bytes not yet written take precedence
  }
  const std::size_t start = static_cast<std::size_t>(offset - window_offset_);
  std::size_t got = 0;
  if (start < window_.size()) {
    got = std::min(out.size(), window_.size() - start);
    std::memcpy(out.data(), window_.data() + start, got);
  }
  return got;
}

void BufferedFile::PatchWindow(std::uint64_t offset, std::span<const std::uint8_t> data) {
  const std::uint64_t end = offset + data.size();
  const std::uint64_t window_end = window_offset_ + window_.size();
  if (window_.empty() || end <= window_offset_ || offset >= window_end) return;
  const std::uint64_t from = std::max(offset, window_offset_);
  const std::uint64_t to = std::min(end, window_end);
  // Only the shared part is copied: 100 bytes at 65500 against a window starting at 65536 give 64
  // bytes, taken from index 36 of the data.
  std::memcpy(window_.data() + (from - window_offset_), data.data() + (from - offset),
              static_cast<std::size_t>(to - from));
}

Status BufferedFile::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  PatchWindow(offset, data);
  const std::uint64_t pending_end = pending_offset_ + pending_.size();
  // Past the end of the file a short gap joins the buffer as zeros, which is what the file
  // would hold there anyway: memos leave such gaps up to their block boundary.
  const bool joins =
      !pending_.empty() && offset >= pending_offset_ &&
      (offset <= pending_end || (pending_end == size_ && offset - pending_end <= kLargestGap));
  if (!joins) {
    if (Status flushed = Flush(); !flushed.ok()) return flushed;
    pending_offset_ = offset;
  }
  const std::size_t start = static_cast<std::size_t>(offset - pending_offset_);
  if (start > pending_.size()) pending_.resize(start);  // the gap's zeros
  // With 100 bytes pending at offset 0, 50 bytes written at 80 overwrite the last 20 and append
  // 30.
  const std::size_t overlap = std::min(data.size(), pending_.size() - start);
  if (overlap > 0) std::memcpy(pending_.data() + start, data.data(), overlap);
  pending_.insert(pending_.end(), data.begin() + static_cast<long>(overlap), data.end());
  size_ = std::max<std::uint64_t>(size_, offset + data.size());
  return pending_.size() >= kPendingLimit ? Flush() : Status::Ok();
}

// Every few megabytes written are sent on their way to the disk, so that the sync at the end
// has only the last few left to wait for.
Status BufferedFile::Flush() {
  if (pending_.empty()) return Status::Ok();
  Status written = file_->Write(pending_offset_, pending_);
  unsent_ += pending_.size();
  pending_.clear();
  if (written.ok() && unsent_ >= kWriteBackBytes) {
    file_->StartWriteBack();
    unsent_ = 0;
  }
  return written;
}

Status BufferedFile::FlushAndSync() {
  if (Status flushed = Flush(); !flushed.ok()) return flushed;
  return file_->Sync();
}

}  // namespace dorva::xbase
