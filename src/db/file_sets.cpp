#include "db/file_sets.h"

#include "db/file_services.h"
#include "platform/base/string_ops.h"

namespace dorva::db {

std::string TablePath(std::string_view base_directory, std::string_view base_name,
                      std::string_view extension) {
  std::string path(base_directory);
  path += '\\';
  path += Cut(base_name, kMaxName);
  path += extension;
  return path;
}

void DeleteSet(FileSystem& files, std::string_view base_directory, std::string_view name) {
  if (!FileExists(files, TablePath(base_directory, name, ".dbf"))) return;
  for (const auto extension : kSetExtensions) {
    IgnoreResult(DeleteFile(files, TablePath(base_directory, name, extension)),
                 "a set may lack the file, and the next one goes whatever became of this one");
  }
}

void RemoveIndexFiles(FileSystem& files, std::string_view table_path) {
  for (const std::string_view extension : {".id1", ".id2", ".cdx"}) {
    IgnoreResult(DeleteFile(files, std::string(table_path) + std::string(extension)),
                 "a table seldom has index files of every kind");
  }
}

}  // namespace dorva::db
