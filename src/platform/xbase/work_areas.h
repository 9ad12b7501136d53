// The engine's 40 work areas: tables opened under aliases, one area current at a time, and
// the settings they share. Every table is closed, and on request synced, by CloseAll.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/work_area.h"

namespace dorva::xbase {

class WorkAreas {
 public:
  static constexpr int kAreaCount = 40;
  static constexpr std::size_t kMaxAlias = 12;

  WorkAreas(FileSystem& fs, Clock& clock);
  ~WorkAreas();  // closes every table, without syncing
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  // Writes a new empty table (and its memo file when it has memo fields), then closes it.
  // The file name is upper-cased and gets ".DBF" when it has no extension.
  Status CreateTable(std::string_view file, std::vector<Field> fields);

  // Opens the table (".DBF" added when the name has no extension) and its memo file in the
  // lowest free area, or with new_area false in the current one, which becomes current. The
  // alias is upper-cased and cut to 12; an empty alias is the table's base name.
  Status Use(std::string_view file, std::string_view alias, bool new_area,
                   OpenMode mode = OpenMode::kReadWrite);
  // Closes the table of the current area; with sync its files reach stable storage.
  Status Close(bool sync);
  // Closes every table; the first failure is returned, but every table is closed.
  Status CloseAll(bool sync);
  // Closes every table without writing what it holds in memory: for a run that is left with
  // no memory to write with, and removes the table it was building.
  void CloseAllUnwritten();

  bool Select(std::string_view alias);
  void SelectArea(int number);  // 1 to 40; any other number changes nothing
  int CurrentArea() const { return current_; }
  // The table of the current area, or 1008 "Area not active".
  Result<WorkArea*> Current();

  void SetDeleted(bool on) { settings_.hide_deleted = on; }
  void SetIndexProgress(IndexProgress progress) { settings_.index_progress = std::move(progress); }
  // The bytes of keys each area's index holds in memory (kKeyMemory unless set).
  void SetKeyMemory(std::size_t bytes) { settings_.key_memory = bytes; }
  Date Today() { return clock_.Today(); }

 private:
  Status CloseArea(int number, bool sync);

  FileSystem& fs_;
  Clock& clock_;
  AreaSettings settings_;
  std::array<std::unique_ptr<WorkArea>, kAreaCount + 1> areas_;  // [0] is not used
  int current_ = 1;
};

}  // namespace dorva::xbase
