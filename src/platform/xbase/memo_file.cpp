// The memo file. A 512-byte header: the next free block as a big-endian 32-bit number at 0
// and the block size as a big-endian 16-bit number at 6; other engines put a signature after
// it, which is not read. A memo starts on a block boundary with an 8-byte block header (type,
// 1 for text, and the byte length, both big-endian 32-bit), then its bytes; the next memo
// starts on the next block boundary. The file ends right after the last memo's bytes.
#include "platform/xbase/memo_file.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace dorva::xbase {

namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kBlockHeaderSize = 8;
constexpr std::uint32_t kNewBlockSize = 64;
// Create stores the block size in the low byte of its big-endian field alone.
static_assert(kNewBlockSize > 0 && kNewBlockSize < 256, "the new block size must fit one byte");
constexpr std::uint32_t kTextMemo = 1;


}  // namespace

std::optional<std::uint32_t> ParseMemoReference(std::string_view bytes) {
  std::uint64_t block = 0;
  for (char c : bytes) {
    if (c == ' ' || c == '\0') continue;
    if (c < '0' || c > '9' || block > 0xFFFFFFFFull / 10) return std::nullopt;
    block = block * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (block > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(block);
}

Status MemoFile::IoError(const Status& failure, std::string_view what) const {
  return FileFailure(kReadWriteFailed, failure, path_, what);
}

Result<std::unique_ptr<MemoFile>> MemoFile::Open(FileSystem& fs, std::string_view path,
                                                       OpenMode mode) {
  OpenedFile opened = fs.Open(path, mode);
  if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), path);
  const Result<std::uint64_t> size = (*opened)->Size();
  if (!size.ok()) return FileFailure(kCannotOpen, size.status(), path);
  std::unique_ptr<MemoFile> memo(new MemoFile(std::string(path), std::move(*opened), *size));
  std::uint8_t header[8];
  const Result<std::size_t> got = memo->file_.Read(0, header);
  if (!got.ok()) return memo->IoError(got.status(), "header cannot be read");
  if (*got < sizeof header) {
    return Damaged(kDamagedMemo, memo->path_ + ": too short for a memo file");
  }
  memo->next_free_ = Be32(header);
  memo->block_size_ = Be16(&header[6]);
  if (memo->block_size_ == 0) return Damaged(kDamagedMemo, memo->path_ + ": block size 0");
  return memo;
}

Status MemoFile::Create(FileSystem& fs, std::string_view path) {
  std::vector<std::uint8_t> header(kHeaderSize, 0);
  PutBe32(header.data(), kHeaderSize / kNewBlockSize);
  header[6] = 0;
  header[7] = kNewBlockSize;
  OpenedFile created = fs.Create(path);
  if (!created.ok()) return FileFailure(kCannotCreate, created.status(), path);
  if (Status written = (*created)->Write(0, header); !written.ok()) {
    return FileFailure(kCannotCreate, written, path);
  }
  return Status::Ok();
}

Result<std::uint32_t> MemoFile::MemoLength(std::uint32_t block) {
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * block_size_;
  auto damaged = [&](const std::string& what) {
    return Damaged(kDamagedMemo, path_ + ": memo block " + std::to_string(block) + " " + what);
  };
  if (offset < kHeaderSize || offset + kBlockHeaderSize > file_.Size()) {
    return damaged("lies outside the file");
  }
  std::uint8_t head[kBlockHeaderSize];
  const Result<std::size_t> got = file_.Read(offset, head);
  if (!got.ok()) return IoError(got.status(), "memo cannot be read");
  if (*got < kBlockHeaderSize) return damaged("lies outside the file");
  const std::uint32_t type = Be32(head);
  const std::uint32_t length = Be32(head + 4);
  if (type > 2) return damaged("has a bad block header");
  if (offset + kBlockHeaderSize + length > file_.Size()) return damaged("runs past the end");
  return length;
}

Status MemoFile::ReadStored(std::uint32_t block, std::span<std::uint8_t> out) {
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * block_size_ + kBlockHeaderSize;
  const Result<std::size_t> got = file_.Read(offset, out);
  if (!got.ok()) return IoError(got.status(), "memo cannot be read");
  if (*got < out.size()) {
    return Damaged(kDamagedMemo,
                   path_ + ": memo block " + std::to_string(block) + " runs past the end");
  }
  return Status::Ok();
}

Result<std::size_t> MemoFile::Read(std::uint32_t block, std::span<std::uint8_t> out) {
  const Result<std::uint32_t> length = MemoLength(block);
  if (!length.ok()) return length.status();
  const std::span<std::uint8_t> wanted = out.first(std::min<std::size_t>(out.size(), *length));
  if (Status read = ReadStored(block, wanted); !read.ok()) return read;
  return wanted.size();
}

Result<std::uint32_t> MemoFile::ReadInto(std::uint32_t block, std::vector<std::uint8_t>& room,
                                         std::size_t cap) {
  const Result<std::uint32_t> length = MemoLength(block);
  if (!length.ok()) return length.status();
  const std::size_t wanted = std::min<std::size_t>(cap, *length);
  if (room.size() < wanted) room.resize(wanted);
  if (Status read = ReadStored(block, std::span(room).first(wanted)); !read.ok()) return read;
  return *length;
}

Result<std::uint32_t> MemoFile::Write(std::span<const std::uint8_t> bytes) {
  const std::uint64_t end = file_.Size();
  const std::uint64_t first_free = (end + block_size_ - 1) / block_size_;
  // A next-free pointer behind the file's end would overwrite memos: start after them. One
  // far beyond it is damage, and writing there would grow the file without bound.
  if (next_free_ > first_free) {
    return Damaged(kDamagedMemo, path_ + ": next free block " + std::to_string(next_free_) +
                                     " lies beyond the end of the file");
  }
  const std::uint64_t block = first_free;
  const std::uint64_t blocks = (kBlockHeaderSize + bytes.size() + block_size_ - 1) / block_size_;
  if (block + blocks > 0xFFFFFFFFull || bytes.size() > 0xFFFFFFFFull) {
    return IoError(Status::OsError(EFBIG), "memo file full");
  }
  std::uint8_t head[kBlockHeaderSize];
  PutBe32(head, kTextMemo);
  PutBe32(head + 4, static_cast<std::uint32_t>(bytes.size()));
  const std::uint64_t offset = block * block_size_;
  Status written = file_.Write(offset, head);
  if (written.ok()) written = file_.Write(offset + kBlockHeaderSize, bytes);
  if (!written.ok()) {
    // Memos already counted may never have reached the file: the header keeps its old count.
    write_failed_ = true;
    return IoError(written, "memo cannot be written");
  }
  next_free_ = static_cast<std::uint32_t>(block + blocks);
  changed_ = true;
  return static_cast<std::uint32_t>(block);
}

Status MemoFile::Flush(bool sync) {
  // After a failed write (already reported) the header keeps the count it has on disk.
  if (write_failed_) return Status::Ok();
  if (changed_) {
    // The memos first: a header that counts blocks the file never received would make the
    // memo file refuse every later write.
    if (Status flushed = file_.Flush(); !flushed.ok()) {
      write_failed_ = true;
      return IoError(flushed, "cannot be written");
    }
    std::uint8_t head[4];
    PutBe32(head, next_free_);
    if (Status written = file_.Write(0, head); !written.ok()) {
      return IoError(written, "header cannot be written");
    }
    changed_ = false;
  }
  Status flushed = sync ? file_.FlushAndSync() : file_.Flush();
  if (!flushed.ok()) return IoError(flushed, "cannot be written");
  return Status::Ok();
}

}  // namespace dorva::xbase
