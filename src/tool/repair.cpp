// dorva-tool repair: the damage a crash leaves in a table and its memo file, reported and
// mended. Every file it changes is first copied beside itself as NAME.bak, written and synced;
// the bytes of a record cut short are kept in TABLE.DBF.cut. Then the structural index is rebuilt.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/table_support.h"
#include "platform/files/file_copy.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/table_repair.h"

namespace dorva::tool {

namespace {

using xbase::TableDamage;

constexpr const char* kRepairHelp =
    "Usage: dorva-tool repair TABLE [--dry-run]\n"
    "Mends the damage a crash leaves in a table: a record count that differs from the whole\n"
    "records in the file, a record cut short (its bytes are kept in TABLE.DBF.cut), a missing\n"
    "end-of-file mark, memo references past the memo file's end or into another memo (blanked),\n"
    "and a memo file's next free block that would overwrite memos. Every file it changes is\n"
    "first copied to NAME.bak; then the structural index is rebuilt as reindex does.\n"
    "  --dry-run  report what would be mended and change nothing\n"
    "Exits 0 when nothing needed repair, 1 when something was (or, with --dry-run, would be)\n"
    "mended, 2 when the table cannot be read or a file cannot be written.\n";

struct RepairArgs {
  std::string table;
  bool dry_run = false;
  bool help = false;
};

std::optional<RepairArgs> ReadRepairArgs(Args args, std::string& error) {
  RepairArgs result;
  for (const std::string_view word : args) {
    if (word == "--help" || word == "-h") {
      result.help = true;
    } else if (word == "--dry-run") {
      result.dry_run = true;
    } else if (word.starts_with('-')) {
      error = "unknown option '" + std::string(word) + "'";
      return std::nullopt;
    } else if (result.table.empty()) {
      result.table = word;
    } else {
      error = "more than one table given";
      return std::nullopt;
    }
  }
  if (result.table.empty() && !result.help) {
    error = "no table given";
    return std::nullopt;
  }
  return result;
}

std::vector<std::string> DescribeDamage(const TableDamage& d, const std::string& cut_path) {
  std::vector<std::string> lines;
  if (d.stored_count != d.whole_records) {
    lines.push_back("header counts " + std::to_string(d.stored_count) +
                    " records, the file holds " + std::to_string(d.whole_records) +
                    ": the count is set to " + std::to_string(d.whole_records));
  }
  if (!d.cut_bytes.empty()) {
    lines.push_back(std::to_string(d.cut_bytes.size()) +
                    " bytes after the last whole record are not a record: they are kept in " +
                    cut_path);
  }
  if (d.end_mark_missing) lines.push_back("the end-of-file mark is put after the last record");
  for (const xbase::BadMemoReference& bad : d.bad_references) {
    lines.push_back("record " + std::to_string(bad.record) + " " + bad.field + ": memo block " +
                    std::to_string(bad.block) + " " + bad.reason + ": the reference is blanked");
  }
  if (d.mended_next_free) {
    lines.push_back("memo file: next free block " + std::to_string(d.stored_next_free) +
                    " lies inside stored memos: set to " + std::to_string(*d.mended_next_free));
  }
  return lines;
}

int FileError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "dorva-tool repair: %s: %s\n", path.c_str(), reason.c_str());
  return kToolFileError;
}

constexpr const char* kNameTaken = "exists already; move it away first";

// Writes `bytes` to a new file `path`, synced, never over an existing one.
int WriteNewFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  OpenedFile created = fs.CreateFresh(path);
  if (!created.ok()) {
    const int error = created.status().os_error();
    return FileError(path, error == EEXIST ? kNameTaken : std::strerror(error));
  }
  RandomAccessFile& file = **created;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (Status written = file.Write(0, {data, bytes.size()}); !written.ok()) {
    return FileError(path, std::strerror(written.os_error()));
  }
  if (Status synced = file.Sync(); !synced.ok()) {
    return FileError(path, std::strerror(synced.os_error()));
  }
  (void)fs.SyncDirectoryOf(path);  // the file itself is synced
  return kToolOk;
}

// A copy of the file as it is, beside it as NAME.bak, never over an older backup.
int BackUp(FileSystem& fs, const std::string& path) {
  const std::string backup = path + ".bak";
  if (fs.Exists(backup)) return FileError(backup, kNameTaken);
  if (const std::string failure = CopyToFreshFile(fs, path, fs, backup); !failure.empty()) {
    std::fprintf(stderr, "dorva-tool repair: %s\n", failure.c_str());
    return kToolFileError;
  }
  (void)fs.SyncDirectoryOf(backup);
  return kToolOk;
}

}  // namespace

int RunRepair(Args args) {
  std::string error;
  const std::optional<RepairArgs> parsed = ReadRepairArgs(args, error);
  if (!parsed || parsed->help) {
    if (!parsed) std::fprintf(stderr, "dorva-tool repair: %s\n", error.c_str());
    std::fputs(kRepairHelp, parsed ? stdout : stderr);
    return parsed ? kToolOk : kToolFault;
  }
  PosixFileSystem fs;
  const std::string table = xbase::WithDefaultExtension(parsed->table, ".DBF");
  auto layout = xbase::DbfFile::OpenCountingTheFile(fs, table);
  if (!layout.ok()) {
    ShowError("repair", layout.status());
    return kToolFileError;
  }
  const std::string memo = (*layout)->HasMemoFields() ? SiblingFilePath(table, ".FPT") : "";
  layout->reset();
  auto found = xbase::FindTableDamage(fs, table, memo);
  if (!found.ok()) {
    ShowError("repair", found.status());
    return kToolFileError;
  }
  const TableDamage& damage = *found;
  const std::string cut_path = table + ".cut";
  if (!damage.Any()) {
    std::printf("%s: nothing to repair\n", table.c_str());
    return kToolOk;
  }
  for (const std::string& line : DescribeDamage(damage, cut_path)) {
    std::printf("%s: %s\n", table.c_str(), line.c_str());
  }
  if (parsed->dry_run) {
    std::printf("%s: dry run, nothing changed\n", table.c_str());
    return kToolFault;
  }
  const std::string index = StructuralIndexPath(table);
  const bool rebuild_index = damage.TableChanges() && fs.Exists(index);
  std::vector<std::string> changed;
  if (damage.TableChanges()) changed.push_back(table);
  if (damage.mended_next_free) changed.push_back(memo);
  if (rebuild_index) changed.push_back(index);
  // The table and memo file are mended in place, so they must be writable, and neither may
  // be a link (a file is never written through one): known before any backup is made.
  for (const std::string& path : changed) {
    if (path == index) continue;  // rebuilt under a new name
    if (OpenedFile writable = fs.Open(path, OpenMode::kReadWrite); !writable.ok()) {
      return FileError(path, std::strerror(writable.status().os_error()));
    }
  }
  for (const std::string& path : changed) {
    if (const int status = BackUp(fs, path); status != kToolOk) return status;
  }
  if (!damage.cut_bytes.empty()) {
    if (const int status = WriteNewFile(fs, cut_path, damage.cut_bytes); status != kToolOk) {
      return status;
    }
  }
  if (auto mended = xbase::MendTable(fs, table, memo, damage); !mended.ok()) {
    ShowError("repair", mended);
    return kToolFileError;
  }
  if (rebuild_index) {
    const std::string_view words[] = {table};
    if (RunReindex(words) != kToolOk) return kToolFileError;
  }
  std::string kept;
  for (const std::string& path : changed) kept += (kept.empty() ? "" : ", ") + path + ".bak";
  std::printf("%s: repaired; the files as they were are kept as %s\n", table.c_str(), kept.c_str());
  return kToolFault;
}

}  // namespace dorva::tool
