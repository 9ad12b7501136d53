// The base names the conversion gives its tables in the base directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/string_ops.h"

namespace dorva::db {

// The areas table.
inline constexpr std::string_view kAreasTableName = "DORVA";
// A table being rebuilt, until it is swapped in under its own name.
inline constexpr std::string_view kTemporaryName = "$$$$$$$$";
// An old table moved aside while its rebuilt table takes its name.
inline constexpr std::string_view kBackupName = "$$$$$OLD";
// The index an old table is read with while it is converted, built afresh so that the
// table's own index is never written; it is removed once the old table is closed.
inline constexpr std::string_view kWorkIndexName = "$$$$$IDX";

// True for a FILENAME value that names a message base in the base directory and nothing
// else: no drive, no directory, not one of the conversion's own names.
inline bool NamesMessageBase(std::string_view name) {
  const std::string upper = UpperCase(name);
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." &&
         name != ".." && upper != kTemporaryName && upper != kBackupName &&
         upper != kWorkIndexName && upper != kAreasTableName;
}

}  // namespace dorva::db
