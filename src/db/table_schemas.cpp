#include "db/table_schemas.h"

#include <array>

namespace dorva::db {

namespace {

struct Entry {
  const char* name;
  char type;
  int length;
};

constexpr std::array<Entry, 6> kAreasSchema = {{
    {"AREA", 'C', 69},
    {"FILENAME", 'C', 8},
    {"LASTREAD", 'N', 6},
    {"LASTORDER", 'N', 1},
    {"MSGCOUNT", 'N', 10},
    {"", ' ', 0},
}};

constexpr std::array<Entry, 10> kMessageSchema = {{
    {"FROM", 'C', 25},
    {"ADDR", 'C', 35},
    {"SUBJ", 'C', 52},
    {"DATE", 'D', 8},
    {"APDATE", 'D', 8},
    {"PROJECT", 'C', 12},
    {"TEXT", 'M', 10},
    {"ATTACHME", 'M', 10},
    {"NEW", 'L', 1},
    {"", ' ', 0},
}};

template <std::size_t N>
bool Source(const std::array<Entry, N>& schema, int position, FieldDefinition& definition) {
  // Positions past the end mark are never asked for; should one be, it ends the structure.
  const Entry& e = position >= 1 && position <= static_cast<int>(N) ? schema[position - 1]
                                                                    : schema[N - 1];
  definition = FieldDefinition{e.name, e.type, e.length, 0};
  return true;
}

}  // namespace

bool AreasFieldSource(int position, FieldDefinition& definition) {
  return Source(kAreasSchema, position, definition);
}

bool MessageFieldSource(int position, FieldDefinition& definition) {
  return Source(kMessageSchema, position, definition);
}

}  // namespace dorva::db
