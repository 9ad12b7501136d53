// What both conversions work with: the engine, the files, the console, the table openings,
// the message text buffers and the warnings of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/engine.h"
#include "db/table_names.h"
#include "db/table_opening.h"
#include "platform/files/file_system.h"
#include "text/message_text.h"
#include "ui/dialogs.h"

namespace dorva::app {

using db::kAreasTableName;
using db::kBackupName;
using db::kTemporaryName;

// Lines the operator must see once the line in progress is complete.
class Warnings {
 public:
  void Add(std::string line) { pending_.push_back(std::move(line)); }
  // Writes what has gathered since the last call.
  void WritePending(ui::Screen& screen);
  int total() const { return total_; }

 private:
  std::vector<std::string> pending_;
  int total_ = 0;
};

struct Conversion {
  db::Engine& engine;
  FileSystem& files;
  ui::Console& console;
  db::TableOpening& tables;
  MessageText& text;
  Warnings& warnings;

  const std::string& base_directory() const { return tables.settings().base_directory; }
};

enum class FieldPresence { kRequired, kOptional };

// Copies a field of the current record from the area `source` to the area `target`, which is
// left selected. An optional field missing on either side copies nothing (a missing source
// field leaves the target blank); a required one ends the run with the engine's error.
void CopyField(db::Engine& engine, int source, int target, std::string_view field,
               FieldPresence presence = FieldPresence::kRequired);

// Replaces the table `name` by the complete table built under the temporary name; a swap
// that cannot be done leaves the old table as it was and ends the run with an error line.
void SwapInNewTable(Conversion& conversion, std::string_view name);

}  // namespace dorva::app
