// The base names the conversion gives its tables in the base directory.
#pragma once

#include <string_view>

namespace dorva::db {

// The areas table.
inline constexpr std::string_view kAreasTableName = "DORVA";
// A table being rebuilt, until it is swapped in under its own name.
inline constexpr std::string_view kTemporaryName = "$$$$$$$$";
// An old table moved aside while its rebuilt table takes its name.
inline constexpr std::string_view kBackupName = "$$$$$OLD";

}  // namespace dorva::db
