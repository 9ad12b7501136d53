// The layouts of the two kinds of table in the new structure, and their index tags.
#pragma once

#include <string_view>

#include "db/engine.h"

namespace dorva::db {

inline constexpr FieldSpec kAreasLayout[] = {
    {"AREA", 'C', 69},     {"FILENAME", 'C', 8},  {"LASTREAD", 'N', 6},
    {"LASTORDER", 'N', 1}, {"MSGCOUNT", 'N', 10},
};

inline constexpr FieldSpec kMessageLayout[] = {
    {"FROM", 'C', 25},   {"ADDR", 'C', 35},    {"SUBJ", 'C', 52},
    {"DATE", 'D', 8},    {"APDATE", 'D', 8},   {"PROJECT", 'C', 12},
    {"TEXT", 'M', 10},   {"ATTACHME", 'M', 10}, {"NEW", 'L', 1},
};

inline constexpr TagSpec kAreaIdTag{"AreaID", "UPPER(FILENAME)"};
inline constexpr TagSpec kAreaDescrTag{"AreaDescr", "UPPER(AREA)"};
inline constexpr TagSpec kSubjTag{"Subj", "UPPER(SUBJ)"};
inline constexpr TagSpec kFromTag{"From", "UPPER(FROM)"};

}  // namespace dorva::db
