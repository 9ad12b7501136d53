// The names of a table's files as the engine forms them: a default extension when the name
// has none, the memo file beside the table, and the upper-cased name of a new table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace dorva::xbase {

// The path with `extension` (".DBF") added when its file name has no extension.
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

// The path with its extension replaced by `extension`, in lower case when the table's own
// extension is written in lower case.
std::string SiblingPath(std::string_view path, std::string_view extension);

// The file beside `path` with the same base name and `extension`, matched without regard to
// the case of ASCII letters, as DOS finds it; nothing when the directory holds none.
std::optional<std::string> FindSibling(FileSystem& fs, std::string_view path,
                                       std::string_view extension);

// The path with its file name (not its directories) upper-cased by the engine's table.
std::string UpperCaseFileName(std::string_view path);

}  // namespace dorva::xbase
