#include "convert/conversion_context.h"

#include "db/table_swap.h"
#include "platform/xbase/engine_error.h"

namespace dorva::convert {

void Warnings::WritePending(ui::Screen& screen) {
  for (const std::string& line : pending_) screen.WriteWideLine(line);
  written_.insert(written_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void CopyField(db::Engine& engine, int source, int target, std::string_view field,
               db::FieldPresence presence) {
  engine.SelectArea(source);
  const bool optional = presence == db::FieldPresence::kOptional;
  const std::string value = !optional || engine.FieldExists(field) ? engine.FieldGet(field) : "";
  engine.SelectArea(target);
  if (!optional || engine.FieldExists(field)) engine.FieldPut(field, value);
}

void SwapInNewTable(Conversion& conversion, std::string_view name) {
  db::TableSwap swap(conversion.files, conversion.base_directory());
  const Status swapped = swap.Swap(name, kTemporaryName);
  if (swapped.ok()) {
    conversion.tally.converted.emplace_back(name);
    return;
  }
  conversion.engine.Fail(xbase::FileFailure(xbase::kReadWriteFailed, swapped, swapped.path(),
                                            "the new table cannot take its name"));
}

}  // namespace dorva::convert
