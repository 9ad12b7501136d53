#include "app/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"

namespace dorva::app {

namespace {

constexpr std::size_t kChunk = 1 << 16;

std::string Reason(int error) { return std::strerror(error); }

// Every missing level of a directory path, outermost first.
int MakeDirectories(FileSystem& target, const std::string& directory) {
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    const std::string level = directory.substr(0, end);
    if (!level.empty() && !target.IsDirectory(level)) {
      if (const int error = target.MakeDirectory(level); error != 0 && error != EEXIST) {
        return error;
      }
    }
    if (end == std::string::npos) return target.IsDirectory(directory) ? 0 : ENOTDIR;
  }
}

// One file copied whole: an empty string, or what went wrong.
std::string CopyFile(FileSystem& files, const std::string& source, FileSystem& target,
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

}  // namespace

BackupResult BackUpFileSets(FileSystem& files, const std::string& base_directory,
                            const std::vector<std::string>& base_names, FileSystem& target,
                            const std::string& directory) {
  BackupResult result;
  if (const int error = MakeDirectories(target, directory)) {
    result.failure = directory + ": " + Reason(error);
    return result;
  }
  std::vector<std::string> names = base_names;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& name : names) {
    for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
      const std::string source = db::TablePath(base_directory, name, extension);
      if (!db::FileExists(files, source)) continue;
      const std::string copy =
          directory + "/" + Cp866ToUtf8(UpperCase(name)) + UpperCase(extension);
      result.failure = CopyFile(files, source, target, copy);
      if (!result.failure.empty()) return result;
      ++result.files;
    }
  }
  if (const int error = target.SyncDirectoryOf(directory + "/.")) {
    result.failure = directory + ": " + Reason(error);
  }
  return result;
}

}  // namespace dorva::app
