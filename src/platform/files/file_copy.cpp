#include "platform/files/file_copy.h"

#include <cerrno>
#include <span>
#include <vector>

namespace dorva {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// The failure of a call, naming the file it was made on.
Status On(const Status& failure, const std::string& path) {
  return Status::OsError(failure.os_error(), path);
}

}  // namespace

Status CopyToFreshFile(FileSystem& files, const std::string& source, FileSystem& target,
                       const std::string& copy) {
  const OpenedFile in = files.Open(source, OpenMode::kReadOnly);
  if (!in.ok()) return On(in.status(), source);
  const Result<std::uint64_t> size = (*in)->Size();
  if (!size.ok()) return On(size.status(), source);
  const OpenedFile out = target.CreateFresh(copy);
  if (!out.ok()) return On(out.status(), copy);
  std::vector<std::uint8_t> buffer(kChunk);
  for (std::uint64_t offset = 0; offset < *size;) {
    const Result<std::size_t> read = (*in)->Read(offset, buffer);
    if (!read.ok()) return On(read.status(), source);
    if (*read == 0) return Status::OsError(EIO, source);
    const auto bytes = std::span<const std::uint8_t>(buffer).first(*read);
    if (Status written = (*out)->Write(offset, bytes); !written.ok()) return On(written, copy);
    offset += *read;
  }
  if (Status synced = (*out)->Sync(); !synced.ok()) return On(synced, copy);
  const Result<std::uint64_t> copied = (*out)->Size();
  if (!copied.ok() || *copied != *size) {
    return Status::OsError(EIO, copy, "the copy's size differs from the original's");
  }
  return Status::Ok();
}

}  // namespace dorva
