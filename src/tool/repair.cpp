// dorva-tool repair: the damage a crash leaves in a table and its memo file, reported and
// mended. Every file it changes is first copied beside itself as NAME.bak, written and synced;
// the bytes of a record cut short are kept in TABLE.DBF.cut. Then the structural index is
// rebuilt, as it is when it is damaged itself.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_copy.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/table_repair.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/index_repair.h"
#include "tool/table_support.h"

namespace dorva::tool {

namespace {

using xbase::TableDamage;

constexpr char kRepairHelp[] =
    "Usage: dorva-tool repair TABLE [--dry-run]\n"
    "Mends the damage a crash leaves in a table: a record count that differs from the whole\n"
    "records in the file, a record cut short (its bytes are kept in TABLE.DBF.cut), a missing\n"
    "end-of-file mark, memo references past the memo file's end or into another memo (blanked),\n"
    "and a memo file's next free block that would overwrite memos, and a structural index that\n"
    "check faults or that cannot be read. Every file it changes is first copied to NAME.bak;\n"
    "then the structural index is rebuilt from its own tag definitions, or, where they cannot\n"
    "be read, from the tags an areas table or a message base has.\n"
    "  --dry-run  report what would be mended and change nothing\n"
    "Exits 0 when nothing needed repair, 1 when something was (or, with --dry-run, would be)\n"
    "mended, 2 when the table cannot be read or a file cannot be written.\n";

constexpr OptionSpec kRepairOptions[] = {{"", "--dry-run", false}};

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

std::string HexByte(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// A file of the user's under the name a new one would take.
Status NameTaken(const std::string& path) {
  return Status::OsError(EEXIST, path, "exists already; move it away first");
}

// A failed call on `path`, told by the system's words.
Status FailedCall(const std::string& path, const Status& failure) {
  return Status::OsError(failure.os_error(), path);
}

// Writes `bytes` to a new file `path`, synced, never over an existing one.
Status WriteNewFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  OpenedFile created = fs.CreateFresh(path);
  if (!created.ok()) {
    return created.status().os_error() == EEXIST ? NameTaken(path)
                                                 : FailedCall(path, created.status());
  }
  RandomAccessFile& file = **created;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (Status written = file.Write(0, {data, bytes.size()}); !written.ok()) {
    return FailedCall(path, written);
  }
  if (Status synced = file.Sync(); !synced.ok()) return FailedCall(path, synced);
  IgnoreResult(fs.SyncDirectoryOf(path), "the file itself is synced; its name was already there");
  return Status::Ok();
}

// A copy of the file as it is, beside it as NAME.bak, never over an older backup.
Status BackUp(FileSystem& fs, const std::string& path) {
  const std::string backup = path + ".bak";
  if (fs.Exists(backup)) return NameTaken(backup);
  if (Status copied = CopyToFreshFile(fs, path, fs, backup); !copied.ok()) return copied;
  IgnoreResult(fs.SyncDirectoryOf(backup), "a backup whose name is lost harms nothing");
  return Status::Ok();
}

int RunRepair(FileSystem& fs, const CommandLine& line) {
  const Result<std::string> named = TablePath(fs, line.operands[0]);
  if (!named.ok()) return Fail("repair", named.status());
  const std::string& table = *named;
  auto layout = xbase::DbfFile::OpenCountingTheFile(fs, table);
  if (!layout.ok()) return Fail("repair", layout.status());
  // dBASE tables keep their memos in .dbt files, which repair does not mend.
  if (const std::uint8_t version = (*layout)->version(); version != 0x03 && version != 0xF5) {
    return Fail("repair", xbase::Damaged(xbase::kDamagedTable,
                                         table + ": not a FoxPro 2.x table (version byte " +
                                             HexByte(version) + "), which repair does not mend"));
  }
  const std::string memo = (*layout)->HasMemoFields() ? SiblingFilePath(fs, table, ".FPT") : "";
  layout->reset();
  auto found = xbase::FindTableDamage(fs, table, memo);
  if (!found.ok()) return Fail("repair", found.status());
  const TableDamage& damage = *found;
  const std::string cut_path = table + ".cut";
  // A table that is mended gets its index rebuilt in any case; otherwise only a damaged one.
  std::optional<IndexRebuild> damaged_index;
  if (!damage.TableChanges()) {
    Result<IndexRebuild> examined = ExamineStructuralIndex(fs, table);
    if (!examined.ok()) return Fail("repair", examined.status());
    if (!examined->damage.empty()) damaged_index = std::move(*examined);
  }
  if (!damage.Any() && !damaged_index) {
    std::printf("%s: nothing to repair\n", table.c_str());
    return kToolOk;
  }
  for (const std::string& told : DescribeDamage(damage, cut_path)) {
    std::printf("%s: %s\n", table.c_str(), told.c_str());
  }
  if (damaged_index) {
    if (damaged_index->tags.empty()) {
      return Fail("repair",
                  Status::Fault(damaged_index->index_path,
                                damaged_index->damage +
                                    "; its tag definitions cannot be read, and the "
                                    "table is neither an areas table nor a message base"));
    }
    std::printf(
        "%s: index damaged: %s: it is rebuilt from %s\n", table.c_str(),
        damaged_index->damage.c_str(),
        damaged_index->own_definitions ? "its own tag definitions" : "the tags of its layout");
  }
  if (line.Has("--dry-run")) {
    std::printf("%s: dry run, nothing changed\n", table.c_str());
    return kToolFault;
  }
  const std::string index =
      damaged_index ? damaged_index->index_path : StructuralIndexPath(fs, table);
  const bool rebuild_index = damaged_index || (damage.TableChanges() && fs.Exists(index));
  std::vector<std::string> changed;
  if (damage.TableChanges()) changed.push_back(table);
  if (damage.mended_next_free) changed.push_back(memo);
  if (rebuild_index) changed.push_back(index);
  // The table and memo file are mended in place, so they must be writable, and neither may
  // be a link (a file is never written through one): known before any backup is made.
  for (const std::string& path : changed) {
    if (path == index) continue;  // rebuilt under a new name
    if (OpenedFile writable = fs.Open(path, OpenMode::kReadWrite); !writable.ok()) {
      return Fail("repair", FailedCall(path, writable.status()));
    }
  }
  for (const std::string& path : changed) {
    if (Status backed_up = BackUp(fs, path); !backed_up.ok()) return Fail("repair", backed_up);
  }
  if (!damage.cut_bytes.empty()) {
    if (Status cut = WriteNewFile(fs, cut_path, damage.cut_bytes); !cut.ok()) {
      return Fail("repair", cut);
    }
  }
  if (damage.Any()) {
    if (Status mended = xbase::MendTable(fs, table, memo, damage); !mended.ok()) {
      return Fail("repair", mended);
    }
  }
  if (rebuild_index) {
    // The mended table's index is built from what it defines, or else from the layout.
    Result<IndexRebuild> rebuild =
        damaged_index ? Result<IndexRebuild>(*damaged_index) : ExamineStructuralIndex(fs, table);
    if (!rebuild.ok()) return Fail("repair", rebuild.status());
    if (Status rebuilt = RebuildIndex(fs, table, *rebuild); !rebuilt.ok()) {
      return Fail("repair", rebuilt);
    }
  }
  std::string kept;
  for (const std::string& path : changed) kept += (kept.empty() ? "" : ", ") + path + ".bak";
  std::printf("%s: repaired; the files as they were are kept as %s\n", table.c_str(), kept.c_str());
  return kToolFault;
}

}  // namespace

const Command kRepairCommand = {
    .name = "repair",
    .arguments = "TABLE [--dry-run]",
    .summary = "mend the damage a crash leaves in a table and its memo file",
    .help = kRepairHelp,
    .options = kRepairOptions,
    .operands = {.fewest = 1,
                 .most = 1,
                 .too_few = "no table given",
                 .too_many = "more than one table given"},
    .run = RunRepair,
};

}  // namespace dorva::tool
