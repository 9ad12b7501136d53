// The structures of the two kinds of table in the new layout, as the field sources that
// CreateTable asks one definition after another, and the names of their index tags.
#pragma once

#include <string_view>

#include "db/engine.h"

namespace dorva::db {

// Positions count from 1; the entry with an empty name (6 for the areas table, 10 for a
// message base) ends the structure. Both always answer true.
bool AreasFieldSource(int position, FieldDefinition& definition);
bool MessageFieldSource(int position, FieldDefinition& definition);

struct TagDefinition {
  std::string_view name;  // as created; stored upper-case
  std::string_view key;
};

inline constexpr TagDefinition kAreaIdTag{"AreaID", "UPPER(FILENAME)"};
inline constexpr TagDefinition kAreaDescrTag{"AreaDescr", "UPPER(AREA)"};
inline constexpr TagDefinition kSubjTag{"Subj", "UPPER(SUBJ)"};
inline constexpr TagDefinition kFromTag{"From", "UPPER(FROM)"};

}  // namespace dorva::db
