#include "convert/backup.h"

#include <algorithm>
#include <cerrno>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"
#include "platform/files/file_copy.h"

namespace dorva::convert {

namespace {

// Every missing level of a directory path, outermost first.
int MakeDirectories(FileSystem& target, const std::string& directory) {
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    const std::string level = directory.substr(0, end);
    if (!level.empty() && !target.IsDirectory(level)) {
      if (const int error = target.MakeDirectory(level).os_error(); error != 0 && error != EEXIST) {
        return error;
      }
    }
    if (end == std::string::npos) return target.IsDirectory(directory) ? 0 : ENOTDIR;
  }
}

}  // namespace

Result<int> BackUpFileSets(FileSystem& files, const std::string& base_directory,
                           const std::vector<std::string>& base_names, FileSystem& target,
                           const std::string& directory) {
  if (const int error = MakeDirectories(target, directory)) {
    return Status::OsError(error, directory);
  }
  int copied = 0;
  std::vector<std::string> names = base_names;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& name : names) {
    for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
      const std::string source = db::TablePath(base_directory, name, extension);
      if (!db::FileExists(files, source)) continue;
      const std::string copy =
          directory + "/" + Cp866ToUtf8(UpperCase(name)) + UpperCase(extension);
      if (Status copy_made = CopyToFreshFile(files, source, target, copy); !copy_made.ok()) {
        return copy_made;
      }
      ++copied;
    }
  }
  if (Status synced = target.SyncDirectoryOf(directory + "/."); !synced.ok()) {
    return Status::OsError(synced.os_error(), directory);
  }
  return copied;
}

std::string BackupFailureText(const Status& failure) {
  return failure.path() + ": " +
         (failure.message().empty() ? SystemReason(failure.os_error()) : failure.message());
}

}  // namespace dorva::convert
