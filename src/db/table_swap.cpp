#include "db/table_swap.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "db/file_sets.h"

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

constexpr std::string_view kBackupName = "$$$$$OLD";
constexpr std::string_view kJournalName = "$$$$$$$$.JNL";
constexpr std::string_view kJournalDraftName = "$$$$$$$$.JNT";
constexpr std::string_view kJournalTag = "DORVA table swap 1";

std::string_view Line(std::string_view& text) {
  const auto end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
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

std::string TableSwap::JournalPath() const { return PathOf(kJournalName, ""); }

bool TableSwap::NewSetHas(const Plan& plan, std::string_view extension) const {
  return plan.new_extensions.find(extension) != std::string::npos;
}

SwapResult TableSwap::Rename(const std::string& from, const std::string& to) {
  const int error = files_.Rename(from, to);
  return error == 0 ? SwapResult{} : SwapResult{error, from};
}

SwapResult TableSwap::SyncDirectory() {
  const std::string probe = PathOf(kJournalName, "");
  const int error = files_.SyncDirectoryOf(probe);
  return error == 0 ? SwapResult{} : SwapResult{error, directory_.empty() ? "\\" : directory_};
}

SwapResult TableSwap::WriteJournal(const Plan& plan) {
  const std::string draft = PathOf(kJournalDraftName, "");
  if (files_.Exists(draft)) files_.Delete(draft);
  auto opened = files_.Create(draft);
  if (!opened.file) return {opened.error, draft};
  const std::string text = std::string(kJournalTag) + "\n" + plan.name + "\n" + plan.temporary +
                           "\n" + plan.new_extensions + "\nend\n";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  int error = opened.file->Write(0, bytes);
  if (error == 0) error = opened.file->Sync();
  opened.file.reset();
  if (error != 0) {
    files_.Delete(draft);
    return {error, draft};
  }
  if (auto r = Rename(draft, JournalPath()); !r.ok()) {
    files_.Delete(draft);
    return r;
  }
  return SyncDirectory();
}

bool TableSwap::ReadJournal(Plan& plan, SwapResult& result) {
  auto opened = files_.Open(JournalPath(), OpenMode::kReadOnly);
  if (!opened.file) {
    result = {opened.error, JournalPath()};
    return false;
  }
  std::vector<std::uint8_t> bytes(512);
  const std::int64_t n = opened.file->Read(0, bytes);
  if (n < 0) {
    result = {static_cast<int>(-n), JournalPath()};
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n));
  const bool tagged = Line(text) == kJournalTag;
  plan.name = Line(text);
  plan.temporary = Line(text);
  plan.new_extensions = Line(text);
  if (!tagged || Line(text) != "end" || !IsPlainBaseName(plan.name) ||
      !IsPlainBaseName(plan.temporary)) {
    result = {EINVAL, JournalPath()};
    return false;
  }
  return true;
}

SwapResult TableSwap::MoveOldSetAside(const Plan& plan) {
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

SwapResult TableSwap::MoveNewSetIn(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string new_path = PathOf(plan.temporary, ext);
    if (NewSetHas(plan, ext) && files_.Exists(new_path)) {
      if (auto r = Rename(new_path, PathOf(plan.name, ext)); !r.ok()) return r;
    }
  }
  return SyncDirectory();
}

SwapResult TableSwap::DeleteOldSet() {
  for (auto ext : kSetExtensions) {
    const std::string backup = PathOf(kBackupName, ext);
    if (files_.Exists(backup)) {
      if (const int error = files_.Delete(backup); error != 0) return {error, backup};
    }
  }
  return {};
}

SwapResult TableSwap::Finish(const Plan& plan) {
  if (auto r = MoveOldSetAside(plan); !r.ok()) return r;
  if (auto r = MoveNewSetIn(plan); !r.ok()) return r;
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (const int error = files_.Delete(JournalPath()); error != 0) return {error, JournalPath()};
  return SyncDirectory();
}

void TableSwap::Undo(const Plan& plan) {
  for (auto ext : kSetExtensions) {
    const std::string name_path = PathOf(plan.name, ext);
    const std::string backup = PathOf(kBackupName, ext);
    if (NewSetHas(plan, ext) && !files_.Exists(PathOf(plan.temporary, ext)) &&
        files_.Exists(name_path) && files_.Rename(name_path, PathOf(plan.temporary, ext)) != 0) {
      return;  // the journal stays: the next run goes forward instead
    }
    if (files_.Exists(backup) && files_.Rename(backup, name_path) != 0) return;
  }
  if (files_.Delete(JournalPath()) == 0) SyncDirectory();
}

SwapResult TableSwap::Swap(std::string_view name, std::string_view temporary) {
  Plan plan{std::string(name), std::string(temporary), {}};
  for (auto ext : kSetExtensions) {
    if (files_.Exists(PathOf(temporary, ext))) {
      plan.new_extensions += std::string(ext);
    }
    // A file of the old set that cannot be deleted stops the swap before anything moves.
    if (files_.IsReadOnly(PathOf(name, ext))) return {EACCES, PathOf(name, ext)};
  }
  if (!NewSetHas(plan, ".dbf")) return {ENOENT, PathOf(temporary, ".dbf")};
  // Backup files without a journal are what a finished swap failed to delete.
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (auto r = WriteJournal(plan); !r.ok()) return r;
  SwapResult result = MoveOldSetAside(plan);
  if (result.ok()) result = MoveNewSetIn(plan);
  if (!result.ok()) {
    Undo(plan);
    return result;
  }
  if (auto r = DeleteOldSet(); !r.ok()) return r;
  if (const int error = files_.Delete(JournalPath()); error != 0) return {error, JournalPath()};
  return SyncDirectory();
}

SwapResult TableSwap::Recover() {
  if (!files_.Exists(JournalPath())) return {};
  Plan plan;
  SwapResult result;
  if (!ReadJournal(plan, result)) return result;
  return Finish(plan);
}

}  // namespace dorva::db
