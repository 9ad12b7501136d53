#include "convert/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"
#include "platform/files/file_copy.h"

namespace dorva::convert {

namespace {

std::string Reason(int error) { return std::strerror(error); }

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
      result.failure = CopyToFreshFile(files, source, target, copy);
      if (!result.failure.empty()) return result;
      ++result.files;
    }
  }
  if (Status synced = target.SyncDirectoryOf(directory + "/."); !synced.ok()) {
    result.failure = directory + ": " + Reason(synced.os_error());
  }
  return result;
}

}  // namespace dorva::convert
