#include "convert/area_list.h"

#include <algorithm>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_schemas.h"
#include "platform/console/stop_signals.h"

namespace dorva::convert {

static_assert(std::all_of(std::begin(db::kAreasFields), std::end(db::kAreasFields),
                          [](const db::TableField& field) {
                            return field.fill == db::FieldFill::kCopied;
                          }),
              "an area record is copied field by field");

void CopyAreaRecord(Conversion& conversion, int new_area) {
  db::Engine& engine = conversion.engine;
  const int source = engine.CurrentArea();
  WarnOfTextsCutAtNul(
      conversion, source, new_area,
      std::string(kAreasTableName) + ".DBF record " + std::to_string(engine.RecordNumber()));
  engine.SelectArea(new_area);
  engine.BlankRecord();
  engine.AppendRecord();
  for (const db::TableField& field : db::kAreasFields) {
    CopyField(engine, source, new_area, field.spec.name, field.presence);
  }
  engine.WriteRecord();
  engine.SelectArea(source);
}

void ConvertAreaList(Conversion& conversion) {
  db::Engine& engine = conversion.engine;
  conversion.console.screen.Write("Converting \"" + std::string(kAreasTableName) + "\"...");
  conversion.tally.in_progress = kAreasTableName;
  db::DeleteSet(conversion.files, conversion.base_directory(), kTemporaryName);
  // The old table's index is only read; one that is missing or damaged is built afresh
  // beside it, as an index of the run's own.
  const std::string work_index = db::TablePath(conversion.base_directory(), kWorkIndexName, ".cdx");
  const Status damage = conversion.tables.OpenOldAreasTable(kAreasTableName, "AREAS", work_index);
  if (!damage.ok()) {
    conversion.warnings.Add("Warning: the index of the areas table is damaged (" +
                            damage.message() + "); its tags are built afresh from the table");
  }
  conversion.tables.OpenAreasTable(kTemporaryName, "NEW");
  const int new_area = engine.CurrentArea();

  engine.Select("AREAS");
  for (engine.GoTop(); !engine.Eof(); engine.Skip(1)) {
    console::StopIfSignalled();
    CopyAreaRecord(conversion, new_area);
  }
  engine.Select("AREAS");
  engine.CloseTable(db::Sync::kNo);
  IgnoreResult(db::DeleteFile(conversion.files, work_index),
               "the work index is the run's own; one that stays is built afresh next time");
  engine.Select("NEW");
  engine.CloseTable(db::Sync::kToStorage);

  SwapInNewTable(conversion, kAreasTableName);
  conversion.tables.OpenAreasTable(kAreasTableName, "AREAS");
  conversion.tally.in_progress.clear();
  conversion.console.screen.WriteLine("ok.");
  conversion.warnings.WritePending(conversion.console.screen);
}

}  // namespace dorva::convert
