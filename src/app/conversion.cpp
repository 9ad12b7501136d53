#include "app/conversion.h"

#include "db/table_swap.h"
#include "platform/base/run_stop.h"
#include "platform/xbase/engine_error.h"

namespace dorva::app {

void Warnings::WritePending(ui::Screen& screen) {
  for (const std::string& line : pending_) screen.WriteLine(line);
  written_.insert(written_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void SwapInNewTable(Conversion& conversion, std::string_view name) {
  db::TableSwap swap(conversion.files, conversion.base_directory());
  const db::SwapResult result = swap.Swap(name, kTemporaryName);
  if (result.ok()) {
    conversion.tally.converted.emplace_back(name);
    return;
  }
  conversion.console.screen.WriteLine(
      db::HalcyonErrorLine({xbase::kReadWriteFailed, result.os_error,
                            result.file + ": the new table cannot take its name"}));
  StopRun(kExitFileError);
}

}  // namespace dorva::app
