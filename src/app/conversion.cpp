#include "app/conversion.h"

#include "db/table_swap.h"
#include "platform/xbase/engine_error.h"

namespace dorva::app {

void Warnings::WritePending(ui::Screen& screen) {
  for (const std::string& line : pending_) screen.WriteLine(line);
  total_ += static_cast<int>(pending_.size());
  pending_.clear();
}

void SwapInNewTable(Conversion& conversion, std::string_view name) {
  db::TableSwap swap(conversion.files, conversion.base_directory());
  const Status swapped = swap.Swap(name, kTemporaryName);
  if (swapped.ok()) return;
  conversion.engine.Fail(xbase::FileFailure(xbase::kReadWriteFailed, swapped, swapped.path(),
                                            "the new table cannot take its name"));
}

}  // namespace dorva::app
