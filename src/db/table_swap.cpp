#include "db/table_swap.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_names.h"
#include "platform/base/string_ops.h"

namespace dorva::db {

// The swap of NAME for the complete new set $$$$$$$$ runs in three steps, each of which a
// later run can repeat until it is done:
//   1. the old set moves aside, file by file, to the backup name $$$$$OLD;
//   2. the new set moves from the temporary name to NAME, file by file;
//   3. the backup set is deleted, then the journal.
// A file of the old set is never deleted before the whole new set bears its name, and the
// journal exists from before step 1 until after step 3. Recovery always goes forward: the
// new set was complete and synced before the journal was written.

namespace {

// The journal and its draft bear the temporary name.
constexpr std::string_view kJournalExtension = ".JNL";
constexpr std::string_view kJournalDraftExtension = ".JNT";
constexpr std::string_view kJournalTag = "DORVA table swap 1";
constexpr std::string_view kDraftNeverRead =
    "the failure reported is the one before; a draft is never read, and the next swap deletes it";

std::string_view Line(std::string_view& text) {
  const auto end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

// A failed call's OS error, naming the file as the swap knows it.
Status Naming(const Status& failure, std::string_view file) {
  return failure.ok() ? failure : Status::OsError(failure.os_error(), file);
}

bool IsPlainBaseName(std::string_view name) {
  return !name.empty() && name.size() <= 12 && name.find_first_of("\\/:\r\n") == std::string_view::npos &&
         name != "." && name != "..";
}

}  // namespace

TableSwap::TableSwap(FileSystem& files, std::string directory)
    : files_(files), directory_(std::move(directory)) {}

std::string TableSwap::PathOf(std::string_view base, std::string_view extension) const {
  return TablePath(directory_, base, extension);
}

std::string TableSwap::JournalPath() const { return PathOf(kTemporaryName, kJournalExtension); }

bool TableSwap::NewSetHas(const Plan& plan, std::string_view extension) const {
  return plan.new_extensions.find(extension) != std::string::npos;
}

Status TableSwap::Rename(const std::string& from, const std::string& to) {
  return Naming(files_.Rename(from, to), from);
}

Status TableSwap::SyncDirectory() {
  const std::string probe = PathOf(kTemporaryName, kJournalExtension);
  return Naming(files_.SyncDirectoryOf(probe), directory_.empty() ? "\\" : directory_);
}

Status TableSwap::RefuseSharedNames(const Plan& plan) {
  const auto shared = NamesOfOneDosName(files_, directory_.empty() ? "\\" : directory_);
  for (const std::string_view base :
       {std::string_view(plan.name), std::string_view(plan.temporary), kBackupName}) {
    for (const auto ext : kSetExtensions) {
      const std::string path = PathOf(base, ext);
      const std::string file = EngineUpperCase(path.substr(path.rfind('\\') + 1));
      for (const auto& names : shared) {
        if (EngineUpperCase(names.front()) == file) return Status::OsError(EEXIST, path);
      }
    }
  }
  return Status::Ok();
}

Status TableSwap::RefuseForeignFiles(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string name_path = PathOf(plan.name, ext);
    // A stop never leaves an old file both at the name and aside: the rename is one step.
    const bool is_old = !NewSetHas(plan, ext) || files_.Exists(PathOf(plan.temporary, ext));
    if (is_old && files_.Exists(name_path) && files_.Exists(PathOf(kBackupName, ext))) {
      return Status::OsError(EEXIST, name_path);
    }
  }
  return Status::Ok();
}

Status TableSwap::WriteJournal(const Plan& plan) {
  const std::string draft = PathOf(kTemporaryName, kJournalDraftExtension);
  if (files_.Exists(draft)) {
    IgnoreResult(files_.Delete(draft),
                 "a draft is what an earlier run left before its journal "
                 "was whole; the create replaces it anyway");
  }
  OpenedFile opened = files_.Create(draft);
  if (!opened.ok()) return Naming(opened.status(), draft);
  std::unique_ptr<RandomAccessFile> file = std::move(*opened);
  const std::string text = std::string(kJournalTag) + "\n" + plan.name + "\n" + plan.temporary +
                           "\n" + plan.new_extensions + "\nend\n";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  Status written = file->Write(0, bytes);
  if (written.ok()) written = file->Sync();
  file.reset();
  if (!written.ok()) {
    IgnoreResult(files_.Delete(draft), kDraftNeverRead);
    return Naming(written, draft);
  }
  if (auto r = Rename(draft, JournalPath()); !r.ok()) {
    IgnoreResult(files_.Delete(draft), kDraftNeverRead);
    return r;
  }
  return SyncDirectory();
}

Status TableSwap::ReadJournal(Plan& plan) {
  OpenedFile opened = files_.Open(JournalPath(), OpenMode::kReadOnly);
  if (!opened.ok()) return Naming(opened.status(), JournalPath());
  std::vector<std::uint8_t> bytes(512);
  const Result<std::size_t> n = (*opened)->Read(0, bytes);
  if (!n.ok()) return Naming(n.status(), JournalPath());
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), *n);
  const bool tagged = Line(text) == kJournalTag;
  plan.name = Line(text);
  plan.temporary = Line(text);
  plan.new_extensions = Line(text);
  if (!tagged || Line(text) != "end" || !IsPlainBaseName(plan.name) ||
      !IsPlainBaseName(plan.temporary)) {
    return Status::OsError(EINVAL, JournalPath());
  }
  return Status::Ok();
}

Status TableSwap::MoveOldSetAside(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string old_path = PathOf(plan.name, ext);
    // While the new file still waits under the temporary name, a file of this name is old;
    // so is one the new set does not have at all.
    const bool is_old = !NewSetHas(plan, ext) || files_.Exists(PathOf(plan.temporary, ext));
    if (is_old && files_.Exists(old_path)) {
      if (auto r = Rename(old_path, PathOf(kBackupName, ext)); !r.ok()) return r;
    }
  }
  return SyncDirectory();
}

Status TableSwap::MoveNewSetIn(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string new_path = PathOf(plan.temporary, ext);
    if (NewSetHas(plan, ext) && files_.Exists(new_path)) {
      if (auto r = Rename(new_path, PathOf(plan.name, ext)); !r.ok()) return r;
    }
  }
  return SyncDirectory();
}

Status TableSwap::DeleteOldSet() {
  for (auto ext : kSetExtensions) {
    const std::string backup = PathOf(kBackupName, ext);
    if (files_.Exists(backup)) {
      if (Status deleted = files_.Delete(backup); !deleted.ok()) return Naming(deleted, backup);
    }
  }
  return Status::Ok();
}

Status TableSwap::Finish(const Plan& plan) {
  if (auto r = RefuseSharedNames(plan); !r.ok()) return r;
  if (auto r = RefuseForeignFiles(plan); !r.ok()) return r;
  if (auto r = MoveOldSetAside(plan); !r.ok()) return r;
  if (auto r = MoveNewSetIn(plan); !r.ok()) return r;
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (Status deleted = files_.Delete(JournalPath()); !deleted.ok()) {
    return Naming(deleted, JournalPath());
  }
  return SyncDirectory();
}

void TableSwap::Undo(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string name_path = PathOf(plan.name, ext);
    const std::string backup = PathOf(kBackupName, ext);
    if (NewSetHas(plan, ext) && !files_.Exists(PathOf(plan.temporary, ext)) &&
        files_.Exists(name_path) && !files_.Rename(name_path, PathOf(plan.temporary, ext)).ok()) {
      return;  // the journal stays: the next run goes forward instead
    }
    if (files_.Exists(backup) && !files_.Rename(backup, name_path).ok()) return;
  }
  if (files_.Delete(JournalPath()).ok()) {
    IgnoreResult(
        SyncDirectory(),
        "undone: a directory that cannot be synced now still holds the old set by its name");
  }
}

Status TableSwap::Swap(std::string_view name, std::string_view temporary) {
  Plan plan{std::string(name), std::string(temporary), {}};
  for (auto ext : kSetExtensions) {
    if (files_.Exists(PathOf(temporary, ext))) {
      plan.new_extensions += std::string(ext);
    }
    // A file of the old set that cannot be deleted stops the swap before anything moves.
    if (files_.IsReadOnly(PathOf(name, ext))) return Status::OsError(EACCES, PathOf(name, ext));
  }
  if (!NewSetHas(plan, ".dbf")) return Status::OsError(ENOENT, PathOf(temporary, ".dbf"));
  if (auto r = RefuseSharedNames(plan); !r.ok()) return r;
  // Backup files without a journal are what a finished swap failed to delete.
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (auto r = WriteJournal(plan); !r.ok()) return r;
  Status result = MoveOldSetAside(plan);
  if (result.ok()) result = MoveNewSetIn(plan);
  if (!result.ok()) {
    Undo(plan);
    return result;
  }
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (Status deleted = files_.Delete(JournalPath()); !deleted.ok()) {
    return Naming(deleted, JournalPath());
  }
  return SyncDirectory();
}

Status TableSwap::Recoverable() {
  if (!files_.Exists(JournalPath())) return Status::Ok();
  Plan plan;
  if (Status read = ReadJournal(plan); !read.ok()) return read;
  if (auto r = RefuseSharedNames(plan); !r.ok()) return r;
  return RefuseForeignFiles(plan);
}

Status TableSwap::Recover() {
  if (!files_.Exists(JournalPath())) return Status::Ok();
  Plan plan;
  if (Status read = ReadJournal(plan); !read.ok()) return read;
  return Finish(plan);
}

}  // namespace dorva::db
