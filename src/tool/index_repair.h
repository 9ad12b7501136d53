// The structural index as repair finds and mends it. An index is derived from its table: one
// that check would fault, or whose file is damaged, is built again from the tag definitions
// it still holds where each can be evaluated, or else from the tags the table's layout is
// known to have (an areas table's, a message base's).
#pragma once

#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "platform/xbase/compound_index.h"

namespace dorva::tool {

struct IndexRebuild {
  std::string index_path;            // empty when the table has no structural index
  std::string damage;                // what check or the reader found; empty when sound
  std::vector<xbase::TagInfo> tags;  // what it is built with; empty when nothing is known
  bool own_definitions = false;      // the tags are the index's own
};

// The index beside the table; the failure when the table or its index cannot be read for
// another reason than damage.
Result<IndexRebuild> ExamineStructuralIndex(FileSystem& fs, const std::string& table);

// Builds the index again with `rebuild.tags`: under a new name, then in place of the old.
Status RebuildIndex(FileSystem& fs, const std::string& table, const IndexRebuild& rebuild);

}  // namespace dorva::tool
