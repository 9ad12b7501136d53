#include "platform/files/append_file.h"

#include <span>

namespace dorva {

Result<AppendFile> AppendFile::Open(FileSystem& files, std::string_view path) {
  OpenedFile opened = files.Open(path, OpenMode::kAppend);
  if (!opened.ok()) return opened.status();
  const Result<std::uint64_t> size = (*opened)->Size();
  if (!size.ok()) return Status::OsError(size.status().os_error(), path);
  return AppendFile(std::move(*opened), *size);
}

Status AppendFile::Append(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (Status written = file_->Write(end_, std::span(bytes, text.size())); !written.ok()) {
    return written;
  }
  end_ += text.size();
  return Status::Ok();
}

}  // namespace dorva
