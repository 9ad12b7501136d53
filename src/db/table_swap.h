// Gives a rebuilt table the name of the table it replaces without ever leaving the only copy
// of a table under a name that a later run deletes. The new file set must be complete and
// synced before the swap starts. A journal in the base directory names the swap while it is
// under way, so that the next run finishes it before anything else touches the tables.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace dorva::db {

class TableSwap {
 public:
  // `directory` is the base directory as configured (may be empty: the root of the drive).
  TableSwap(FileSystem& files, std::string directory);

  // Replaces the set `name` (.dbf, .cdx, .fpt) by the set `temporary`. On failure the old set
  // is put back as it was where possible; otherwise the journal stays for the next run. A
  // failure is an OS error status naming the file that could not be handled.
  Status Swap(std::string_view name, std::string_view temporary);

  // Finishes a swap that an earlier run left under way; nothing to do without a journal.
  Status Recover();
  // Whether Recover would set out to finish it, found without changing anything: the journal
  // reads, and no file stands in the way.
  Status Recoverable();

  // The journal's name, for tests and for the list of files a run may leave behind.
  std::string JournalPath() const;

 private:
  struct Plan {
    std::string name;
    std::string temporary;
    std::string new_extensions;  // the extensions of the new set, e.g. ".dbf.cdx"
  };

  std::string PathOf(std::string_view base, std::string_view extension) const;
  bool NewSetHas(const Plan& plan, std::string_view extension) const;
  // EEXIST naming a file of the swap whose name two files bear (in two letter cases): a
  // rename onto it would stop the swap half way.
  Status RefuseSharedNames(const Plan& plan);
  // EEXIST naming a file at the table's name that the old set's move aside would have to put
  // where the old file already waits: a file of the user's that took the name. Nothing can
  // move then without touching it, so nothing does.
  Status RefuseForeignFiles(const Plan& plan);
  Status WriteJournal(const Plan& plan);
  Status ReadJournal(Plan& plan);
  Status MoveOldSetAside(const Plan& plan);
  Status MoveNewSetIn(const Plan& plan);
  Status DeleteOldSet();
  Status Finish(const Plan& plan);
  void Undo(const Plan& plan);
  Status Rename(const std::string& from, const std::string& to);
  Status SyncDirectory();

  FileSystem& files_;
  std::string directory_;
};

}  // namespace dorva::db
