// An export in two halves that overlap: this thread reads the records and explodes their
// memos, another turns the rows into the output format and writes them. Rows go over in
// batches, a few at a time, and every batch comes back to be filled again, so the memory an
// export holds stays that of a few batches however large the table.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/tool_rows.h"
#include "app/tool_values.h"

namespace dorva::tool {

// Called on the writing thread for every row, in order, with its record number.
using RowConsumer = std::function<void(const std::vector<TypedValue>& row, std::uint32_t record)>;

// Every row `rows` gives, handed to `consume`; returns once the last row is consumed.
void PipeRows(TableRows& rows, const RowConsumer& consume);

}  // namespace dorva::tool
