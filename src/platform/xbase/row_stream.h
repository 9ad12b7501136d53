// Index key rows (see key_rows.h) in ascending order, handed out a block at a time, from
// memory, from a run in a scratch file, or merged from several such streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/key_rows.h"
#include "platform/xbase/scratch_file.h"

namespace dorva::xbase {

class RowStream {
 public:
  virtual ~RowStream() = default;
  // The next rows, a whole number of them; none at the end.
  virtual Result<std::span<const std::uint8_t>> Next() = 0;
};

// The rows of `rows` (which must outlive the stream), a block at a time.
std::unique_ptr<RowStream> StreamRows(const KeyRows& rows);
// Each block in turn; every block holds whole rows and must outlive the stream.
std::unique_ptr<RowStream> StreamBlocks(const std::vector<KeyRows::Block>& blocks);
// A run in a scratch file (which must outlive the stream), read about `buffer` bytes at a
// time.
std::unique_ptr<RowStream> StreamRun(const ScratchRun& run, std::size_t row_size,
                                     std::size_t buffer);

struct MergeSource {
  std::unique_ptr<RowStream> rows;  // ascending, without repeats of its own
  int rank = 0;  // of two rows with one key in a unique tag, the lower rank's is kept
};

// One ascending stream of all the sources' rows. A row equal in key and record to the one
// before is dropped; so, for a unique tag, is every row whose key the one before holds
// (the lowest-ranked source's row, and of one source the lowest record, is the one kept).
std::unique_ptr<RowStream> MergeRows(std::vector<MergeSource> sources, std::size_t key_length,
                                     bool unique);

// Calls visit(const std::uint8_t* row) for every row of the stream; the first failed read.
template <typename Visit>
Status ForEachRow(RowStream& stream, std::size_t row_size, Visit&& visit) {
  for (;;) {
    Result<std::span<const std::uint8_t>> rows = stream.Next();
    if (!rows.ok()) return rows.status();
    if (rows->empty()) return Status::Ok();
    for (const std::uint8_t* row = rows->data(); row != rows->data() + rows->size(); row += row_size)
      visit(row);
  }
}

}  // namespace dorva::xbase
