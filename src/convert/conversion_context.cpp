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

void WarnOfTextsCutAtNul(Conversion& conversion, int source, int target, const std::string& where) {
  db::Engine& engine = conversion.engine;
  engine.SelectArea(source);
  const xbase::WorkArea& area = **engine.areas().Current();
  const auto record = area.record();
  std::vector<std::pair<std::string, std::string>> cut;  // field, the text after the NUL
  for (const xbase::Field& field : area.table().fields()) {
    if (field.type != 'C') continue;
    const std::string_view text(reinterpret_cast<const char*>(record.data()) + field.offset,
                                static_cast<std::size_t>(field.length));
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) continue;
    // NULs or blanks after the first NUL are only how some writers fill a field.
    const auto rest = text.find_first_not_of(std::string_view("\0 ", 2), nul);
    if (rest == std::string_view::npos) continue;
    const auto end = text.find_last_not_of(std::string_view("\0 ", 2));
    cut.emplace_back(field.name, std::string(text.substr(rest, end + 1 - rest)));
  }
  engine.SelectArea(target);
  for (const auto& [field, after] : cut) {
    if (!engine.FieldExists(field)) continue;
    conversion.warnings.Add("Warning: " + where + " " + field +
                            ": the text ends at a NUL byte; \"" + after +
                            "\" after it is not carried over");
  }
  engine.SelectArea(source);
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
