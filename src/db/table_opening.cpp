#include "db/table_opening.h"

#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/known_tags.h"
#include "db/table_names.h"
#include "db/table_schemas.h"
#include "platform/base/run_stop.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/index_check.h"
#include "platform/xbase/key_expression.h"

namespace dorva::db {

TableOpening::TableOpening(Engine& engine, FileSystem& files, TableQuestions& questions,
                           TableSettings settings)
    : engine_(engine), files_(files), questions_(questions), settings_(std::move(settings)) {}

void TableOpening::OpenIndex(const std::string& index, const TagSpec& first, const TagSpec& second,
                             std::int16_t order) {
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

// The tags a damaged index is built again with: its own, when every one of them can be
// built over these fields, else the areas table's.
std::vector<TagSpec> TagsToRebuild(const std::vector<xbase::TagInfo>& defined,
                                   const std::vector<xbase::Field>& fields) {
  std::vector<TagSpec> tags;
  for (const xbase::TagInfo& tag : defined) {
    if (!tag.for_expression.empty() || !xbase::ParseKeyExpression(tag.key_expression, fields)) {
      tags.clear();
      break;
    }
    tags.push_back({tag.name,
                    tag.key_expression,
                    {},
                    tag.unique ? KeyUniqueness::kFirstOfEachKey : KeyUniqueness::kEveryRecord,
                    tag.descending ? KeyOrder::kDescending : KeyOrder::kAscending});
  }
  if (tags.empty()) tags.assign(std::begin(kAreasTableTags), std::end(kAreasTableTags));
  return tags;
}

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

Status TableOpening::OpenOldAreasTable(std::string_view base_name, std::string_view alias,
                                       std::string_view work_index) {
  const std::string path = TablePath(settings_.base_directory, base_name);
  if (!FileExists(files_, path + ".dbf")) CreateAreasTable(path);
  engine_.Use(path, alias, ModeFor(base_name));
  const std::string own_index = path + ".cdx";
  const xbase::DbfFile& table = (*engine_.areas().Current())->table();
  xbase::IndexCondition condition;
  if (FileExists(files_, own_index)) {
    condition = xbase::ExamineIndex(files_, own_index, table.record_count());
    // A sound index orders the table; one that cannot be read at all is the engine's error
    // when it is opened, as it always was.
    if (condition.damage.ok() || condition.damage.code() != xbase::kDamagedFile) {
      OpenIndex(own_index, kAreaIdTag, kAreaDescrTag, settings_.area_order);
      return Status::Ok();
    }
  }
  const std::string index(work_index);
  const std::vector<TagSpec> tags = TagsToRebuild(condition.tags, table.fields());
  for (const TagSpec& tag : tags) engine_.IndexOn(index, tag);
  engine_.SetIndex(index, UpperCase(kAreaIdTag.name));
  engine_.SetOrder(settings_.area_order);
  engine_.SetDeleted(true);
  return condition.damage;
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
