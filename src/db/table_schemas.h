// The two kinds of table in the new structure, each declared once, field by field: its
// layout, how a conversion fills it from the old table and whether the old table must have
// it. The layouts the engine creates, the record copies and the dry run's checks of an old
// table all follow these lists. Also the tables' index tags.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "db/engine.h"

namespace dorva::db {

// How a conversion fills a field of the new table.
enum class FieldFill {
  kCopied,       // the old record's value
  kStamped,      // the day of the conversion, whatever the old value was
  kMessageText,  // the message's text memo, repaired on the way
  kAttachment,   // a memo carried as it explodes, without repair, when both tables have it
};

// Whether the old table must have the field. A required field missing ends the run with the
// engine's error (and the dry run names it); an optional one is left blank.
enum class FieldPresence { kRequired, kOptional };

struct TableField {
  FieldSpec spec;
  int column = 0;  // its place in the new table's layout, from 1
  FieldFill fill = FieldFill::kCopied;
  FieldPresence presence = FieldPresence::kRequired;
};

// The fields of the areas table, in the order a conversion fills them.
inline constexpr TableField kAreasFields[] = {
    {{"AREA", 'C', 69}, 1},
    {{"FILENAME", 'C', 8}, 2},
    {{"LASTREAD", 'N', 6}, 3},
    {{"LASTORDER", 'N', 1}, 4},
    {{"MSGCOUNT", 'N', 10}, 5, FieldFill::kCopied, FieldPresence::kOptional},
};

// The fields of a message base, in the order a conversion fills them. The message text is
// read before the others, and the attachment after it.
inline constexpr TableField kMessageFields[] = {
    {{"FROM", 'C', 25}, 1},
    {{"ADDR", 'C', 35}, 2},
    {{"DATE", 'D', 8}, 4},
    {{"APDATE", 'D', 8}, 5, FieldFill::kStamped},
    {{"SUBJ", 'C', 52}, 3},
    {{"PROJECT", 'C', 12}, 6, FieldFill::kCopied, FieldPresence::kOptional},
    {{"NEW", 'L', 1}, 9},
    {{"TEXT", 'M', 10}, 7, FieldFill::kMessageText},
    {{"ATTACHME", 'M', 10}, 8, FieldFill::kAttachment, FieldPresence::kOptional},
};

// True when the fields take the columns 1 to N, each once.
template <std::size_t N>
constexpr bool TakesEachColumnOnce(const TableField (&fields)[N]) {
  std::array<bool, N> taken{};
  for (const TableField& field : fields) {
    if (field.column < 1 || field.column > static_cast<int>(N)) return false;
    if (taken[static_cast<std::size_t>(field.column - 1)]) return false;
    taken[static_cast<std::size_t>(field.column - 1)] = true;
  }
  return true;
}

// The fields in their places in the new table.
template <std::size_t N>
constexpr std::array<FieldSpec, N> LayoutOf(const TableField (&fields)[N]) {
  std::array<FieldSpec, N> layout{};
  for (const TableField& field : fields) {
    layout[static_cast<std::size_t>(field.column - 1)] = field.spec;
  }
  return layout;
}

static_assert(TakesEachColumnOnce(kAreasFields));
static_assert(TakesEachColumnOnce(kMessageFields));

inline constexpr auto kAreasLayout = LayoutOf(kAreasFields);
inline constexpr auto kMessageLayout = LayoutOf(kMessageFields);

inline constexpr TagSpec kAreaIdTag{"AreaID", "UPPER(FILENAME)"};
inline constexpr TagSpec kAreaDescrTag{"AreaDescr", "UPPER(AREA)"};
inline constexpr TagSpec kSubjTag{"Subj", "UPPER(SUBJ)"};
inline constexpr TagSpec kFromTag{"From", "UPPER(FROM)"};

}  // namespace dorva::db
