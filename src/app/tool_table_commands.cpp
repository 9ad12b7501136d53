// dorva-tool check and reindex: every tag of a table's structural index against the table,
// and every tag built afresh into a new index file that then takes the old one's place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/tool_commands.h"
#include "app/tool_table_support.h"
#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/table_paths.h"

namespace dorva::tool {

namespace {

using xbase::CompoundIndex;
using xbase::DbfFile;
using xbase::KeyEntry;
using xbase::TagInfo;

constexpr char kCheckHelp[] =
    "Usage: dorva-tool check TABLE...\n"
    "Checks every tag of each table's structural index: the tree can be walked, the keys\n"
    "come in order, every record is in the tag exactly once and carries the key its\n"
    "expression gives. Exits 1 when any tag has a fault, 2 when a file cannot be read.\n";

constexpr char kReindexHelp[] =
    "Usage: dorva-tool reindex TABLE...\n"
    "Builds every tag of each table's structural index afresh from the records. Tags whose\n"
    "expression or filter cannot be evaluated are carried over as stored. The new index is\n"
    "written beside the old one and then renamed into its place.\n";

// Limits only the lines CheckTable prints; the Result column still gives the full count, so a tag
// with 12 faults shows "12 faults" and the first five of them.
constexpr std::size_t kFaultsShownPerTag = 5;

// Orders by key first and by record number within equal keys, so ("A", 3) comes before ("A", 7)
// and both come before ("B", 1). CheckTag takes this as the order a tag must have, and
// RebuiltEntries sorts with it to bring the lowest record of a key to the front.
bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key : a.record < b.record;
}

// The table and its index, opened for one command.
struct OpenedTable {
  std::unique_ptr<DbfFile> table;
  std::unique_ptr<CompoundIndex> index;
  std::string index_path;
};

std::optional<OpenedTable> OpenTableAndIndex(FileSystem& fs, const char* command,
                                             const std::string& table_path, int& status) {
  // The failure status is set up front so that each early return below carries it; it turns to
  // kToolOk only once both the table and the index are open.
  status = kToolFileError;
  OpenedTable opened;
  auto table =
      DbfFile::Open(fs, xbase::WithDefaultExtension(table_path, ".DBF"), OpenMode::kReadOnly);
  if (!table.ok()) {
    ShowError(command, table.status());
    return std::nullopt;
  }
  opened.table = std::move(*table);
  opened.index_path = StructuralIndexPath(table_path);
  // Tested apart from the open, so that a table without an index gets a message of its own instead
  // of an error from CompoundIndex::Open.
  if (!fs.Exists(opened.index_path)) {
    std::fprintf(stderr, "dorva-tool %s: %s: no structural index (%s is not there)\n", command,
                 opened.table->path().c_str(), opened.index_path.c_str());
    return std::nullopt;
  }
  auto index = CompoundIndex::Open(fs, opened.index_path);
  if (!index.ok()) {
    ShowReason(command, IndexErrorReason(opened.index_path, index.status()));
    return std::nullopt;
  }
  opened.index = std::move(*index);
  status = kToolOk;
  return opened;
}

// The tables a command was given, or the exit status of its help or usage mistake.
std::optional<std::vector<std::string>> ReadTables(const char* command, Args args, const char* help,
                                                   int& status) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, {}, complaint);
  // Applies only when the command line could be parsed; after a parse failure the complaint stays
  // as ReadCommandLine left it.
  if (line && line->operands.empty() && !line->help) complaint = "no table named";
  if (!line || line->operands.empty() || line->help) {
    if (line && line->help) std::fputs(help, stdout);
    // Help wins over a missing operand: --help without a table prints the text and yields kToolOk,
    // while a command line that cannot be parsed or names no table goes to BadCommandUsage.
    status = line && line->help ? kToolOk : BadCommandUsage(command, complaint, help);
    return std::nullopt;
  }
  return line->operands;
}

// The key expression of a tag when this engine can evaluate it; the index is told the key
// type, which its file does not record.
std::optional<xbase::KeyExpression> TagKey(OpenedTable& t, const TagInfo& tag) {
  auto key = xbase::ParseKeyExpression(tag.key_expression, t.table->fields());
  // An expression that parses but gives keys of another length than the tag stores counts as one
  // that cannot be evaluated: a 10-byte key against a tag length of 8 returns nothing, and the key
  // type is not set.
  if (!key || key->length != tag.key_length) return std::nullopt;
  if (key->type == xbase::KeyType::kNumeric) (void)t.index->SetKeyType(tag.name, key->type);
  return key;
}

// Every record's key, or nothing when a record cannot be read.
std::optional<std::vector<KeyEntry>> EvaluateAll(const char* command, DbfFile& table,
                                                 const xbase::KeyExpression& key) {
  // Entries are appended in record order without gaps, so the key of record n sits at index n - 1;
  // CheckTag looks keys up that way.
  std::vector<KeyEntry> entries;
  std::vector<std::uint8_t> record(table.record_length());
  for (std::uint32_t n = 1; n <= table.record_count(); ++n) {
    if (auto read = table.Read(n, record); !read.ok()) {
      ShowError(command, read);
      return std::nullopt;
    }
    entries.push_back({xbase::EvaluateKey(key, table.fields(), record), n});
  }
  return entries;
}

// The faults of one tag, as lines of text, and notes on what is not a fault.
std::vector<std::string> CheckTag(OpenedTable& t, const TagInfo& tag, std::size_t& keys,
                                  std::vector<std::string>& notes) {
  std::vector<std::string> faults;
  // Comes before ReadTag so that a numeric key type is already set on the index when the tag is
  // walked.
  const auto key = TagKey(t, tag);
  auto read = t.index->ReadTag(tag.name);
  if (!read.ok()) return {"cannot be walked: " + read.status().message()};
  std::vector<KeyEntry> entries = std::move(*read);
  keys = entries.size();
  // After this step the entries should ascend by EntryLess whichever way the tag runs, so one
  // comparison in the loop serves both directions.
  if (tag.descending) std::reverse(entries.begin(), entries.end());
  const std::uint32_t count = t.table->record_count();
  // Record numbers start at 1 and index this directly, hence count + 1 slots with slot 0 left
  // unused.
  std::vector<std::uint8_t> seen(count + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const KeyEntry& e = entries[i];
    // Has to stay ahead of the access to seen, which a number above count would index past its
    // end.
    if (e.record == 0 || e.record > count) {
      faults.push_back("names record " + std::to_string(e.record) + ", past the table's end");
      continue;
    }
    if (seen[e.record]++) faults.push_back("holds record " + std::to_string(e.record) + " twice");
    // Each entry is compared with the one before it: key "A" after key "B" is a fault, and so is
    // record 3 after record 7 under the same key.
    if (i > 0 && EntryLess(e, entries[i - 1])) {
      faults.push_back("record " + std::to_string(e.record) + " is out of order");
    }
  }
  // A filter or the unique option leaves records out by design, so only a tag with neither must
  // hold them all.
  const bool every_record = tag.for_expression.empty() && !tag.unique;
  for (std::uint32_t n = 1; every_record && n <= count; ++n) {
    if (!seen[n]) faults.push_back("lacks record " + std::to_string(n));
  }
  // Keys are compared only when the walk found no fault. That guarantees each record number lies
  // in 1 to count, which makes e.record - 1 a valid index below. A tag without a usable key
  // expression is checked for its structure and order only.
  if (key && faults.empty()) {
    auto evaluated = EvaluateAll("check", *t.table, *key);
    if (!evaluated) return {"records cannot be read"};
    std::size_t other_case_table = 0;
    for (const KeyEntry& e : entries) {
      const std::string& expected = (*evaluated)[e.record - 1].key;
      if (expected == e.key) continue;
      // Another engine's UPPER leaves a few code page 866 letters as they are: such a key
      // orders differently but is not stale.
      if (key->upper && EngineUpperCase(e.key) == expected) {
        ++other_case_table;
        continue;
      }
      faults.push_back("key of record " + std::to_string(e.record) + " differs from " +
                       tag.key_expression);
    }
    // Gathered into one note instead of a line a key. Notes do not enter the fault list, so such a
    // tag is still reported as "ok" and leaves the exit status alone.
    if (other_case_table > 0) {
      notes.push_back(std::to_string(other_case_table) +
                      " keys upper-cased by another code-page table (reindex makes them ours)");
    }
  }
  return faults;
}

// The entries a rebuilt tag gets, and how they were found.
std::optional<std::vector<KeyEntry>> RebuiltEntries(OpenedTable& t, const TagInfo& tag,
                                                    bool& evaluated) {
  const auto key = TagKey(t, tag);
  // Filters are not evaluated here, so a tag that has one is carried over even when its key
  // expression is usable.
  evaluated = key && tag.for_expression.empty();
  if (!evaluated) {
    auto stored = t.index->ReadTag(tag.name);
    if (!stored.ok()) {
      ShowReason("reindex", IndexErrorReason(t.index_path, stored.status()));
      return std::nullopt;
    }
    return std::move(*stored);
  }
  auto entries = EvaluateAll("reindex", *t.table, *key);
  if (entries && tag.unique) {  // the first record of each key only
    // std::unique keeps the first entry of each run of equal keys, so the sort must come first:
    // ("A", 5), ("B", 1), ("A", 2) becomes ("A", 2), ("A", 5), ("B", 1) and then loses ("A", 5).
    // Tags that are not unique leave this method in record order, not key order.
    std::sort(entries->begin(), entries->end(), EntryLess);
    entries->erase(std::unique(entries->begin(), entries->end(),
                               [](const KeyEntry& a, const KeyEntry& b) { return a.key == b.key; }),
                   entries->end());
  }
  return entries;
}

// Moves the old index aside before the new one takes its name, and deletes it only after both
// renames have worked. If the first rename fails, the old index is still in place; if the second
// fails, it survives under ".old", and the message says where.
int ReplaceIndex(FileSystem& fs, const std::string& index_path, const std::string& fresh) {
  const std::string old = index_path + ".old";
  (void)fs.Delete(old);  // a leftover of an earlier reindex, when there is one
  if (Status renamed = fs.Rename(index_path, old); !renamed.ok()) {
    std::fprintf(stderr, "dorva-tool reindex: %s: cannot be renamed: %s; the new index is %s\n",
                 index_path.c_str(), std::strerror(renamed.os_error()), fresh.c_str());
    return kToolFileError;
  }
  if (Status renamed = fs.Rename(fresh, index_path); !renamed.ok()) {
    std::fprintf(stderr, "dorva-tool reindex: %s: cannot be renamed: %s; the old index is %s\n",
                 fresh.c_str(), std::strerror(renamed.os_error()), old.c_str());
    return kToolFileError;
  }
  (void)fs.Delete(old);
  (void)fs.SyncDirectoryOf(index_path);  // the new index is in place either way
  return kToolOk;
}

int CheckTable(FileSystem& fs, const std::string& table) {
  int status = kToolOk;
  std::optional<OpenedTable> t = OpenTableAndIndex(fs, "check", table, status);
  if (!t) return status;
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t->index_path.c_str(),
              t->table->path().c_str(), t->table->record_count(), "Tag", "Keys", "Result");
  // The list is held by value, so the SetKeyType calls that TagKey makes on the index during the
  // loop do not touch what is being iterated.
  const std::vector<TagInfo> tags = t->index->Tags();
  for (const TagInfo& tag : tags) {
    std::size_t keys = 0;
    std::vector<std::string> notes;
    const std::vector<std::string> faults = CheckTag(*t, tag, keys, notes);
    const std::string result = faults.empty()       ? "ok"
                               : faults.size() == 1 ? "1 fault"
                                                    : std::to_string(faults.size()) + " faults";
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), keys, result.c_str());
    for (std::size_t i = 0; i < std::min(faults.size(), kFaultsShownPerTag); ++i) {
      std::printf("  %-10s  %8s  %s\n", "", "", faults[i].c_str());
    }
    for (const std::string& note : notes)
      std::printf("  %-10s  %8s  note: %s\n", "", "", note.c_str());
    if (!faults.empty()) status = kToolFault;
  }
  return status;
}

// Writes all tags to a ".new" file first. A failure at any tag or at the flush returns before
// ReplaceIndex, so the old index keeps its name until the new one is complete.
int ReindexTable(FileSystem& fs, const std::string& table) {
  int status = kToolOk;
  std::optional<OpenedTable> t = OpenTableAndIndex(fs, "reindex", table, status);
  if (!t) return status;
  const std::string fresh = t->index_path + ".new";
  auto created = CompoundIndex::Create(fs, fresh);
  if (!created.ok()) {
    ShowReason("reindex", IndexErrorReason(fresh, created.status()));
    return kToolFileError;
  }
  std::unique_ptr<CompoundIndex> out = std::move(*created);
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t->index_path.c_str(),
              t->table->path().c_str(), t->table->record_count(), "Tag", "Keys", "Built");
  const std::vector<TagInfo> tags = t->index->Tags();
  // A copy for each tag, because its key type is filled in below before BuildTag gets it.
  for (TagInfo tag : tags) {
    bool evaluated = false;
    auto entries = RebuiltEntries(*t, tag, evaluated);
    if (!entries) return kToolFileError;
    // Asked again for carried-over tags too: a tag with a filter is not evaluated, yet its
    // expression can still tell the key type.
    if (const auto key = TagKey(*t, tag)) tag.key_type = key->type;
    // Counted now, since the entries are moved into BuildTag on the next line.
    const std::size_t keys = entries->size();
    if (auto built = out->BuildTag(tag, std::move(*entries)); !built.ok()) {
      ShowReason("reindex", IndexErrorReason(fresh, built));
      return kToolFileError;
    }
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), keys,
                evaluated ? "from the records" : "carried over as stored");
  }
  if (auto flushed = out->Flush(true); !flushed.ok()) {
    ShowReason("reindex", IndexErrorReason(fresh, flushed));
    return kToolFileError;
  }
  // Both index objects are destroyed before the renames, so neither is still in use while its file
  // changes name. The path lives in OpenedTable itself and outlasts the index.
  out.reset();
  t->index.reset();
  return ReplaceIndex(fs, t->index_path, fresh);
}

}  // namespace

int RunCheck(Args args) {
  int status = kToolOk;
  const auto tables = ReadTables("check", args, kCheckHelp, status);
  if (!tables) return status;
  PosixFileSystem fs;
  // A table that fails does not stop the ones after it, and the highest status is kept: a fault in
  // the first table is not hidden by a good second one.
  for (const std::string& table : *tables) status = std::max(status, CheckTable(fs, table));
  return status;
}

int RunReindex(Args args) {
  int status = kToolOk;
  const auto tables = ReadTables("reindex", args, kReindexHelp, status);
  if (!tables) return status;
  PosixFileSystem fs;
  // Each table is replaced on its own, so a failure here leaves the indexes already rebuilt in
  // place and the remaining tables still get their turn.
  for (const std::string& table : *tables) status = std::max(status, ReindexTable(fs, table));
  return status;
}

}  // namespace dorva::tool
