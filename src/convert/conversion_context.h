// What both conversions work with: the engine, the files, the console, the table openings,
// the message text buffers and the warnings of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/copy_jobs.h"
#include "db/engine.h"
#include "db/table_names.h"
#include "db/table_opening.h"
#include "db/table_schemas.h"
#include "platform/files/file_system.h"
#include "text/message_text.h"
#include "ui/dialogs.h"

namespace dorva::convert {

using db::kAreasTableName;
using db::kBackupName;
using db::kTemporaryName;
using db::kWorkIndexName;

// Lines the operator must see once the line in progress is complete, and every one of them
// again after the closing lines.
class Warnings {
 public:
  void Add(std::string line) { pending_.push_back(std::move(line)); }
  // Writes what has gathered since the last call.
  void WritePending(ui::Screen& screen);
  int total() const { return static_cast<int>(written_.size()); }
  const std::vector<std::string>& written() const { return written_; }

 private:
  std::vector<std::string> pending_;
  std::vector<std::string> written_;
};

// What the run did, for its summary.
struct RunTally {
  std::vector<std::string> converted;  // the tables converted, in order
  std::uint64_t messages_copied = 0;
  int memos_unrepaired = 0;  // carried over as stored
  int memos_emptied = 0;     // unreadable, left empty
  int area_records_skipped = 0;
  std::vector<std::string> absent_bases;  // named by an area record, not in the base directory
  std::string in_progress;                // the table being converted; empty between tables
};

struct Conversion {
  db::Engine& engine;
  FileSystem& files;
  ui::Console& console;
  db::TableOpening& tables;
  MessageText& text;
  Warnings& warnings;
  RunTally& tally;
  CopyJobs jobs;

  const std::string& base_directory() const { return tables.settings().base_directory; }
};

// Copies a field of the current record from the area `source` to the area `target`, which is
// left selected. An optional field missing on either side copies nothing (a missing source
// field leaves the target blank); a required one ends the run with the engine's error.
void CopyField(db::Engine& engine, int source, int target, std::string_view field,
               db::FieldPresence presence);

// Warns of each character field of the current record in the area `source`, carried over
// to the area `target`, whose text a NUL byte ends before more of it: the engine reads a
// field up to its first NUL, so what follows is not carried over. `where` names the record
// ("MAIL.DBF record 2").
void WarnOfTextsCutAtNul(Conversion& conversion, int source, int target, const std::string& where);

// Replaces the table `name` by the complete table built under the temporary name; a swap
// that cannot be done leaves the old table as it was and ends the run with an error line.
void SwapInNewTable(Conversion& conversion, std::string_view name);

}  // namespace dorva::convert
