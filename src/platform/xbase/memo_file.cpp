// The memo file. A 512-byte header: the next free block as a big-endian 32-bit number at 0
// and the block size as a big-endian 16-bit number at 6; other engines put a signature after
// it, which is not read. A memo starts on a block boundary with an 8-byte block header (type,
// 1 for text, and the byte length, both big-endian 32-bit), then its bytes; the next memo
// starts on the next block boundary. The file ends right after the last memo's bytes.
#include "platform/xbase/memo_file.h"

#include <algorithm>

namespace dorva::xbase {

namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kBlockHeaderSize = 8;
constexpr std::uint32_t kNewBlockSize = 64;
constexpr std::uint32_t kTextMemo = 1;

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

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

EngineError MemoFile::IoError(int error, std::string_view what) const {
  return {kReadWriteFailed, error, path_ + ": " + std::string(what)};
}

EngineResult<std::unique_ptr<MemoFile>> MemoFile::Open(FileSystem& fs, std::string_view path,
                                                       OpenMode mode) {
  OpenedFile opened = fs.Open(path, mode);
  if (!opened.file) return {std::nullopt, {kCannotOpen, opened.error, std::string(path)}};
  const std::int64_t size = opened.file->Size();
  if (size < 0) return {std::nullopt, {kCannotOpen, static_cast<int>(-size), std::string(path)}};
  std::unique_ptr<MemoFile> memo(
      new MemoFile(std::string(path), std::move(opened.file), static_cast<std::uint64_t>(size)));
  std::uint8_t header[8];
  std::size_t got = 0;
  if (const int error = memo->file_.Read(0, header, got)) {
    return {std::nullopt, memo->IoError(error, "header cannot be read")};
  }
  if (got < sizeof header) {
    return {std::nullopt, Damaged(kDamagedMemo, memo->path_ + ": too short for a memo file")};
  }
  memo->next_free_ = Be32(header);
  memo->block_size_ = static_cast<std::uint32_t>((header[6] << 8) | header[7]);
  if (memo->block_size_ == 0) {
    return {std::nullopt, Damaged(kDamagedMemo, memo->path_ + ": block size 0")};
  }
  return {std::move(memo), {}};
}

EngineStatus MemoFile::Create(FileSystem& fs, std::string_view path) {
  std::vector<std::uint8_t> header(kHeaderSize, 0);
  PutBe32(header.data(), kHeaderSize / kNewBlockSize);
  header[6] = 0;
  header[7] = kNewBlockSize;
  OpenedFile created = fs.Create(path);
  if (!created.file) return EngineStatus::Fail({kCannotCreate, created.error, std::string(path)});
  if (const int error = created.file->Write(0, header)) {
    return EngineStatus::Fail({kCannotCreate, error, std::string(path)});
  }
  return EngineStatus::Ok();
}

EngineResult<std::uint32_t> MemoFile::StoredLength(std::uint32_t block) {
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * block_size_;
  auto damaged = [&](const std::string& what) {
    return EngineResult<std::uint32_t>{
        std::nullopt,
        Damaged(kDamagedMemo, path_ + ": memo block " + std::to_string(block) + " " + what)};
  };
  if (offset < kHeaderSize || offset + kBlockHeaderSize > file_.Size()) {
    return damaged("lies outside the file");
  }
  std::uint8_t head[kBlockHeaderSize];
  std::size_t got = 0;
  if (const int error = file_.Read(offset, head, got)) {
    return {std::nullopt, IoError(error, "memo cannot be read")};
  }
  if (got < kBlockHeaderSize) return damaged("lies outside the file");
  const std::uint32_t type = Be32(head);
  const std::uint32_t length = Be32(head + 4);
  if (type > 2) return damaged("has a bad block header");
  if (offset + kBlockHeaderSize + length > file_.Size()) return damaged("runs past the end");
  return {length, {}};
}

EngineResult<std::size_t> MemoFile::Read(std::uint32_t block, std::span<std::uint8_t> out) {
  EngineResult<std::uint32_t> length = StoredLength(block);
  if (!length.ok()) return {std::nullopt, length.error};
  const std::size_t wanted = std::min<std::size_t>(out.size(), *length.value);
  std::size_t got = 0;
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * block_size_ + kBlockHeaderSize;
  if (const int error = file_.Read(offset, out.first(wanted), got)) {
    return {std::nullopt, IoError(error, "memo cannot be read")};
  }
  if (got < wanted) {
    return {std::nullopt, Damaged(kDamagedMemo, path_ + ": memo block " + std::to_string(block) +
                                                    " runs past the end")};
  }
  return {got, {}};
}

EngineResult<std::uint32_t> MemoFile::Write(std::span<const std::uint8_t> bytes) {
  const std::uint64_t end = file_.Size();
  const std::uint64_t first_free = (end + block_size_ - 1) / block_size_;
  // A next-free pointer behind the file's end would overwrite memos: start after them. One
  // far beyond it is damage, and writing there would grow the file without bound.
  if (next_free_ > first_free) {
    return {std::nullopt,
            Damaged(kDamagedMemo, path_ + ": next free block " + std::to_string(next_free_) +
                                      " lies beyond the end of the file")};
  }
  const std::uint64_t block = first_free;
  const std::uint64_t blocks = (kBlockHeaderSize + bytes.size() + block_size_ - 1) / block_size_;
  if (block + blocks > 0xFFFFFFFFull || bytes.size() > 0xFFFFFFFFull) {
    return {std::nullopt, IoError(EFBIG, "memo file full")};
  }
  std::uint8_t head[kBlockHeaderSize];
  PutBe32(head, kTextMemo);
  PutBe32(head + 4, static_cast<std::uint32_t>(bytes.size()));
  const std::uint64_t offset = block * block_size_;
  int error = file_.Write(offset, head);
  if (error == 0) error = file_.Write(offset + kBlockHeaderSize, bytes);
  if (error != 0) {
    // Memos already counted may never have reached the file: the header keeps its old count.
    write_failed_ = true;
    return {std::nullopt, IoError(error, "memo cannot be written")};
  }
  next_free_ = static_cast<std::uint32_t>(block + blocks);
  changed_ = true;
  return {static_cast<std::uint32_t>(block), {}};
}

EngineStatus MemoFile::Flush(bool sync) {
  // After a failed write (already reported) the header keeps the count it has on disk.
  if (write_failed_) return EngineStatus::Ok();
  if (changed_) {
    // The memos first: a header that counts blocks the file never received would make the
    // memo file refuse every later write.
    if (const int error = file_.Flush()) {
      write_failed_ = true;
      return EngineStatus::Fail(IoError(error, "cannot be written"));
    }
    std::uint8_t head[4];
    PutBe32(head, next_free_);
    if (const int error = file_.Write(0, head)) {
      return EngineStatus::Fail(IoError(error, "header cannot be written"));
    }
    changed_ = false;
  }
  const int error = sync ? file_.FlushAndSync() : file_.Flush();
  if (error) return EngineStatus::Fail(IoError(error, "cannot be written"));
  return EngineStatus::Ok();
}

}  // namespace dorva::xbase
