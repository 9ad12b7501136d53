#include "platform/files/file_copy.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

namespace dorva {

namespace {

constexpr std::size_t kChunk = 1 << 16;

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string CopyToFreshFile(FileSystem& files, const std::string& source, FileSystem& target,
                            const std::string& copy) {
  const OpenedFile in = files.Open(source, OpenMode::kReadOnly);
  if (!in.ok()) return source + ": " + Reason(in.status().os_error());
  const Result<std::uint64_t> size = (*in)->Size();
  if (!size.ok()) return source + ": " + Reason(size.status().os_error());
  const OpenedFile out = target.CreateFresh(copy);
  if (!out.ok()) return copy + ": " + Reason(out.status().os_error());
  std::vector<std::uint8_t> buffer(kChunk);
  for (std::uint64_t offset = 0; offset < *size;) {
    const Result<std::size_t> read = (*in)->Read(offset, buffer);
    if (!read.ok()) return source + ": " + Reason(read.status().os_error());
    if (*read == 0) return source + ": " + Reason(EIO);
    const auto bytes = std::span<const std::uint8_t>(buffer).first(*read);
    if (Status written = (*out)->Write(offset, bytes); !written.ok()) {
      return copy + ": " + Reason(written.os_error());
    }
    offset += *read;
  }
  if (Status synced = (*out)->Sync(); !synced.ok()) return copy + ": " + Reason(synced.os_error());
  const Result<std::uint64_t> copied = (*out)->Size();
  if (!copied.ok() || *copied != *size) return copy + ": the copy's size differs from the original's";
  return {};
}

}  // namespace dorva
