// Opens the areas table and the message bases so that their tags, their order and the
// hiding of deleted records are in force, creating a missing table in the new structure:
// an areas table only after the operator agreed, a message base without asking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/engine.h"
#include "db/table_questions.h"
#include "db/table_schemas.h"
#include "platform/files/file_system.h"

namespace dorva::db {

struct TableSettings {
  std::string base_directory;
  std::int16_t area_order = 0;
};

class TableOpening {
 public:
  TableOpening(Engine& engine, FileSystem& files, TableQuestions& questions,
               TableSettings settings);

  // Opens (creating if need be) the areas table in a new work area under `alias`, which
  // becomes current. A declined creation ends the run.
  void OpenAreasTable(std::string_view base_name, std::string_view alias);
  // Opens the user's areas table to be read under `alias`, creating it first as
  // OpenAreasTable does. Its own index orders it while it is sound; a missing or damaged one
  // is left alone, and the tags are built afresh into `work_index` (a file that is not
  // there): those the damaged file still defines, or else the areas table's own two. The
  // damage found; ok when the index was sound or missing.
  Status OpenOldAreasTable(std::string_view base_name, std::string_view alias,
                           std::string_view work_index);
  // Opens (creating if need be) a message base; true when it was opened. Given a
  // `work_index` (a file that is not there), the table's own index is left alone and the
  // tags are built afresh into that file instead.
  bool OpenMessageBase(std::string_view base_name, std::string_view alias,
                       std::string_view work_index = {});

  // `path` is the table's path without an extension.
  void CreateAreasTable(const std::string& path);
  void CreateMessageBase(const std::string& path);

  const TableSettings& settings() const { return settings_; }

 private:
  // `index` is the index file's path with its extension.
  void OpenIndex(const std::string& index, const TagSpec& first, const TagSpec& second,
                 std::int16_t order);

  Engine& engine_;
  FileSystem& files_;
  TableQuestions& questions_;
  TableSettings settings_;
};

}  // namespace dorva::db
