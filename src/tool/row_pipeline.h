// An export in three stages that overlap: this thread reads the records and their stored
// memos, a few others type them (exploding the memos, the export's largest work), and one
// more turns the rows into the output format and writes them, in record order. Rows go
// over in batches, and every batch comes back to be filled again, so the memory an export
// holds stays that of a few batches however large the table.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tool/rows.h"
#include "tool/values.h"

namespace dorva::tool {

// Called on the writing thread for every row, in order, with its record number.
using RowConsumer = std::function<void(const std::vector<TypedValue>& row, std::uint32_t record)>;

// Every row `rows` gives, handed to `consume`, the warnings of its values on stderr before
// it; returns once the last row is consumed. False, before any row, when the codec's memory
// could not be had.
bool PipeRows(TableRows& rows, const RowConsumer& consume);

}  // namespace dorva::tool
