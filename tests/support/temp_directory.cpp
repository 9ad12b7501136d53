/*
 * Ties a scratch directory and a change of working directory to the lifetime of an object: the
 * constructor makes the change and the destructor undoes it.
 */
#include "support/temp_directory.h"

#include <stdlib.h>

#include <system_error>

namespace dorva::test_support {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorva-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable string. On failure path_ stays
  // empty, and the destructor then removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Read-only files and directories left by a test must not keep the tree alive.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  // previous_ is already saved by the initialiser, before the switch.
  std::error_code ignored;
  std::filesystem::current_path(directory, ignored);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace dorva::test_support
