#include "convert/area_list.h"

#include <algorithm>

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
  conversion.tables.OpenAreasTable(kAreasTableName, "AREAS");
  conversion.tables.OpenAreasTable(kTemporaryName, "NEW");
  const int new_area = engine.CurrentArea();

  engine.Select("AREAS");
  for (engine.GoTop(); !engine.Eof(); engine.Skip(1)) {
    console::StopIfSignalled();
    CopyAreaRecord(conversion, new_area);
  }
  engine.Select("AREAS");
  engine.CloseTable(db::Sync::kNo);
  engine.Select("NEW");
  engine.CloseTable(db::Sync::kToStorage);

  SwapInNewTable(conversion, kAreasTableName);
  conversion.tables.OpenAreasTable(kAreasTableName, "AREAS");
  conversion.tally.in_progress.clear();
  conversion.console.screen.WriteLine("ok.");
}

}  // namespace dorva::convert
