// An export in three stages that overlap: this thread walks the table and names the records
// of each batch, a few others each read the records and memos of a batch, type it (exploding
// the memos) and make of it what the writing thread takes whole (for an export, the batch in
// the output format), and one more hands the batches on in record order. Batches are cut by the
// bytes of their records and memos, and every batch comes back to be filled again, so the memory an
// export holds stays that of a few batches however large the table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/status.h"
#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

// What the typing threads make of one batch of rows, handed whole to the writing thread.
class RowBlock {
 public:
  virtual ~RowBlock() = default;
  // On a typing thread: the batch's next row, typed, which may be taken away (its place
  // then holds another row's room). A line added to `lines` is shown after the row's
  // warnings, uncounted.
  virtual void Take(std::vector<TypedValue>& row, std::uint32_t record,
                    std::vector<Status>& lines) = 0;
  // On the writing thread, after the batch's lines: what its rows made, in order; the block
  // is then empty for the next batch.
  virtual void Deliver() = 0;
};

// Makes one block for each batch in flight.
using RowBlockMaker = std::function<std::unique_ptr<RowBlock>()>;

// Called on the writing thread for every row, in order, with its record number.
using RowConsumer = std::function<void(const std::vector<TypedValue>& row, std::uint32_t record)>;
// Called on the writing thread with each warning, before the rows of its batch.
using WarningConsumer = std::function<void(const Status& warning)>;

struct PipeSettings {
  unsigned typers = 0;   // the threads that type rows; 0 for as many as pay
  WarningConsumer warn;  // empty for the command's error lines on stderr
};

// Every row `rows` gives, taken by the blocks `make_block` makes, each block delivered with
// the warnings of its values before it; returns once the last block is delivered. Fails,
// before any row, when the codec's memory could not be had or the table's files could not
// be opened again for the typing threads.
Status PipeRowBlocks(TableRows& rows, const RowBlockMaker& make_block,
                     const PipeSettings& settings = {});

// The same with every row handed to `consume`.
Status PipeRows(TableRows& rows, const RowConsumer& consume, const PipeSettings& settings = {});

}  // namespace dorva::tool
