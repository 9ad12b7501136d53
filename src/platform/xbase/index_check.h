// Whether a compound index can still order its table: every tag's tree walks, its keys come
// in order, and a tag that is meant to hold every record (no FOR condition, not UNIQUE)
// holds each of them once. Read only; what the file defines is kept as far as it reads, so
// that a damaged index can be built again from its own tag definitions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "platform/xbase/compound_index.h"

namespace dorva::xbase {

struct IndexCondition {
  Status damage;              // ok for a sound index; else the damaged-index error
  std::vector<TagInfo> tags;  // the tags the file defines; empty when it does not open
};

// The index at `path` for a table of `record_count` records.
IndexCondition ExamineIndex(FileSystem& fs, std::string_view path, std::uint32_t record_count);

}  // namespace dorva::xbase
