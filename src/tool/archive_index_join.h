// The words' databases, each filed on a thread of its own, joined into the archive's one
// full-text index. Each database ends as one segment of FTS5's index: the segments are
// copied into the archive's index tables under numbers of their own, each database's row
// sizes with them, and the records that list the segments and count the rows and words are
// written for the whole. FTS5 reads the segments of an index in any number, wherever their
// rows stand, so the index is the one a single thread would have filed, in other segments.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace dorva::tool {

// The record that lists an index's segments, as the SQLite this tool knows lays it out: a
// cookie of four bytes, then varints.
struct IndexSegment {
  std::uint64_t id = 0;
  std::uint64_t first_page = 0;
  std::uint64_t last_page = 0;
};
struct IndexStructure {
  std::uint32_t cookie = 0;
  std::uint64_t levels = 0;
  std::uint64_t write_counter = 0;
  std::vector<IndexSegment> segments;  // oldest first; on the last level when written
};
// The structure of a finished index (no merge under way), or why it is not one.
Result<IndexStructure> ReadIndexStructure(std::string_view record);
std::string WriteIndexStructure(const IndexStructure& structure);

// The record that counts an index's rows and, column by column, its words.
Result<std::vector<std::uint64_t>> ReadIndexTotals(std::string_view record);
std::string WriteIndexTotals(const std::vector<std::uint64_t>& totals);

// Whether this library's FTS5 lays out its records as this tool writes them.
bool KnowsIndexLayout();

// The index tables of the full-text table in the databases at `paths` (finished, closed)
// put in place of those of `archive`'s, outside any transaction of it; `copied` is called
// after each database's share.
Status JoinWordIndexes(sqlite3* archive, const std::vector<std::string>& paths,
                       const std::function<void()>& copied);

}  // namespace dorva::tool
