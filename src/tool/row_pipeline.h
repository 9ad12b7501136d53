// An export in three stages that overlap: this thread reads the records and their stored
// memos, a few others type them (exploding the memos, the export's largest work), and one
// more turns the rows into the output format and writes them, in record order. Rows go
// over in batches, and every batch comes back to be filled again, so the memory an export
// holds stays that of a few batches however large the table.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/status.h"
#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

// Called on the writing thread for every row, in order, with its record number.
using RowConsumer = std::function<void(const std::vector<TypedValue>& row, std::uint32_t record)>;
// Called on the writing thread with each warning, before the row it concerns.
using WarningConsumer = std::function<void(const Status& warning)>;

struct PipeSettings {
  unsigned typers = 0;   // the threads that type rows; 0 for as many as pay
  WarningConsumer warn;  // empty for the command's error lines on stderr
};

// Every row `rows` gives, handed to `consume`, the warnings of its values before it; returns
// once the last row is consumed. False, before any row, when the codec's memory could not
// be had.
bool PipeRows(TableRows& rows, const RowConsumer& consume, const PipeSettings& settings = {});

}  // namespace dorva::tool
