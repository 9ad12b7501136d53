// The header: the next free block (LE32 at 0) and, in dBASE IV files, the block size (LE16
// at 20; dBASE III leaves it 0 and always means 512). The memo of block n starts at byte
// n * block size; block 0 is the header.
#include "platform/xbase/dbt_file.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace dorva::xbase {

namespace {

constexpr std::uint32_t kHeaderSize = 512;
constexpr std::uint32_t kDefaultBlockSize = 512;
constexpr std::size_t kBlockSizeAt = 20;
constexpr std::uint8_t kEndMark = 0x1A;
// After this mark comes a four-byte length that includes the eight bytes of mark and length.
constexpr std::uint8_t kBlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kBlockHeaderSize = 8;
constexpr std::size_t kChunk = 4096;

}  // namespace

Result<std::unique_ptr<DbtFile>> DbtFile::Open(FileSystem& fs, std::string_view path) {
  OpenedFile opened = fs.Open(path, OpenMode::kReadOnly);
  if (!opened.ok()) return FileFailure(kCannotOpen, opened.status(), path);
  const Result<std::uint64_t> size = (*opened)->Size();
  if (!size.ok()) return FileFailure(kCannotOpen, size.status(), path);
  std::unique_ptr<DbtFile> memo(new DbtFile(std::string(path), std::move(*opened), *size));
  std::uint8_t header[kBlockSizeAt + 2];
  const Result<std::size_t> got = memo->file_.Read(0, header);
  if (!got.ok()) {
    return FileFailure(kReadWriteFailed, got.status(), memo->path_, "header cannot be read");
  }
  // Only the 22 bytes up to the end of the block size field are required here, not a full 512-byte
  // header.
  if (*got < sizeof header) {
    return Damaged(kDamagedMemo, memo->path_ + ": too short for a memo file");
  }
  const std::uint32_t block_size = Le16(&header[kBlockSizeAt]);
  memo->block_size_ = block_size == 0 ? kDefaultBlockSize : block_size;
  return memo;
}

Result<std::vector<std::uint8_t>> DbtFile::Read(std::uint32_t block) {
  // Widened before multiplying: block 10,000,000 of 512 bytes starts at 5,120,000,000, past what
  // 32 bits hold.
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * block_size_;
  auto damaged = [&](const std::string& what) {
    return Damaged(kDamagedMemo, path_ + ": memo block " + std::to_string(block) + " " + what);
  };
  // Block 0 falls below either bound and is refused. Taking the smaller one keeps block 1 readable
  // when blocks are under 512 bytes: with a size of 64 it starts at 64.
  if (offset < std::min(kHeaderSize, block_size_) || offset >= file_.Size()) {
    return damaged("lies outside the file");
  }
  std::uint8_t head[kBlockHeaderSize] = {};
  Result<std::size_t> got = file_.Read(offset, head);
  if (!got.ok()) return FileFailure(kReadWriteFailed, got.status(), path_, "memo cannot be read");
  // Without the mark, or with fewer than eight bytes left in the file, the memo is taken as plain
  // text up to its end mark.
  if (*got < kBlockHeaderSize || !std::equal(kBlockMark, kBlockMark + 4, head)) {
    return ReadToEndMark(offset);
  }
  const std::uint32_t length = Le32(&head[4]);
  // Both checks must precede the allocation: a length under 8 would wrap around in the
  // subtraction, and a huge one would reserve memory for bytes the file lacks. A length of 13
  // yields 5 bytes, and exactly 8 an empty memo.
  if (length < kBlockHeaderSize || offset + length > file_.Size()) {
    return damaged("runs past the end");
  }
  std::vector<std::uint8_t> bytes(length - kBlockHeaderSize);
  got = file_.Read(offset + kBlockHeaderSize, bytes);
  if (!got.ok()) return FileFailure(kReadWriteFailed, got.status(), path_, "memo cannot be read");
  if (*got < bytes.size()) return damaged("runs past the end");
  return bytes;
}

// A dBASE III memo ends at its first 1A byte (the writer puts two), or at the end of the file.
Result<std::vector<std::uint8_t>> DbtFile::ReadToEndMark(std::uint64_t offset) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(kChunk);
  while (offset < file_.Size()) {
    const Result<std::size_t> read = file_.Read(offset, chunk);
    if (!read.ok()) return FileFailure(kReadWriteFailed, read.status(), path_, "memo cannot be read");
    const std::size_t got = *read;
    // A read that yields nothing would leave the offset unchanged and loop forever.
    if (got == 0) break;
    // The search stops at the bytes just read, since a short read leaves older data in the rest of
    // the chunk.
    const auto end =
        std::find(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got), kEndMark);
    bytes.insert(bytes.end(), chunk.begin(), end);
    // Stopping before the end of the data means the mark was found. A 5000-byte memo takes 4096
    // bytes from the first chunk and 904 from the second.
    if (end != chunk.begin() + static_cast<std::ptrdiff_t>(got)) return bytes;
    offset += got;
  }
  return bytes;
}

}  // namespace dorva::xbase
