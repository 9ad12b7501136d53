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
  if (!in.file) return source + ": " + Reason(in.error);
  const std::int64_t size = in.file->Size();
  if (size < 0) return source + ": " + Reason(static_cast<int>(-size));
  const OpenedFile out = target.CreateFresh(copy);
  if (!out.file) return copy + ": " + Reason(out.error);
  std::vector<std::uint8_t> buffer(kChunk);
  for (std::uint64_t offset = 0; offset < static_cast<std::uint64_t>(size);) {
    const std::int64_t read = in.file->Read(offset, buffer);
    if (read <= 0) return source + ": " + Reason(read < 0 ? static_cast<int>(-read) : EIO);
    const auto bytes = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(read));
    if (const int error = out.file->Write(offset, bytes)) return copy + ": " + Reason(error);
    offset += static_cast<std::uint64_t>(read);
  }
  if (const int error = out.file->Sync()) return copy + ": " + Reason(error);
  if (out.file->Size() != size) return copy + ": the copy's size differs from the original's";
  return {};
}

}  // namespace dorva
