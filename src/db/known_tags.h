// The index tags the two kinds of table are known to have, told apart by their fields: an
// areas table (FILENAME and AREA) is ordered by AreaID and AreaDescr, a message base (SUBJ
// and FROM) by Subj and From. What an index is built again from when its own tag definitions
// cannot be read.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "db/table_schemas.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/dbf_file.h"

namespace dorva::db {

inline constexpr TagSpec kAreasTableTags[] = {kAreaIdTag, kAreaDescrTag};
inline constexpr TagSpec kMessageBaseTags[] = {kSubjTag, kFromTag};

// Empty for a table of neither kind.
inline std::span<const TagSpec> KnownTags(const std::vector<xbase::Field>& fields) {
  const auto has = [&fields](std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [name](const xbase::Field& field) {
      return EngineUpperCase(field.name) == name;
    });
  };
  if (has("FILENAME") && has("AREA")) return kAreasTableTags;
  if (has("SUBJ") && has("FROM")) return kMessageBaseTags;
  return {};
}

}  // namespace dorva::db
