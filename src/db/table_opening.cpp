#include "db/table_opening.h"

#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_names.h"
#include "db/table_schemas.h"
#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"

namespace dorva::db {

TableOpening::TableOpening(Engine& engine, FileSystem& files, TableQuestions& questions,
                           TableSettings settings)
    : engine_(engine), files_(files), questions_(questions), settings_(std::move(settings)) {}

void TableOpening::OpenIndex(const std::string& index, const TagSpec& first,
                             const TagSpec& second, std::int16_t order) {
  // An index file that exists is used as it is, even when it lacks these tags.
  if (!FileExists(files_, index)) {
    engine_.IndexOn(index, first);
    engine_.IndexOn(index, second);
  }
  engine_.SetIndex(index, UpperCase(first.name));
  engine_.SetOrder(order);
  engine_.SetDeleted(true);
}

namespace {

// The table being built is written; the user's tables, and the areas table once rebuilt, are
// only read, through a link if the operator placed one at the name.
OpenMode ModeFor(std::string_view base_name) {
  return base_name == kTemporaryName ? OpenMode::kReadWrite : OpenMode::kReadReplaceable;
}

}  // namespace

void TableOpening::OpenAreasTable(std::string_view base_name, std::string_view alias) {
  const std::string path = TablePath(settings_.base_directory, base_name);
  if (!FileExists(files_, path + ".dbf")) CreateAreasTable(path);
  engine_.Use(path, alias, ModeFor(base_name));
  OpenIndex(path + ".cdx", kAreaIdTag, kAreaDescrTag, settings_.area_order);
}

bool TableOpening::OpenMessageBase(std::string_view base_name, std::string_view alias,
                                   std::string_view work_index) {
  const std::string path = TablePath(settings_.base_directory, base_name);
  if (!FileExists(files_, path + ".dbf")) CreateMessageBase(path);
  if (!FileExists(files_, path + ".dbf")) return false;
  engine_.Use(path, alias, ModeFor(base_name));
  // A message base is read and written in record order.
  OpenIndex(work_index.empty() ? path + ".cdx" : std::string(work_index), kSubjTag, kFromTag, 0);
  return true;
}

void TableOpening::CreateAreasTable(const std::string& path) {
  if (!questions_.ConfirmCreation(path)) {
    questions_.ReportCannotWorkWithout(path);
    StopRun(kExitStopped);
  }
  engine_.CreateTable(path, kAreasLayout);
  RemoveIndexFiles(files_, path);
}

void TableOpening::CreateMessageBase(const std::string& path) {
  engine_.CreateTable(path, kMessageLayout);
  RemoveIndexFiles(files_, path);
}

}  // namespace dorva::db
