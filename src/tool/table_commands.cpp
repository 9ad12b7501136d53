// dorva-tool check and reindex: every tag of a table's structural index against the table,
// and every tag built afresh into a new index file that then takes the old one's place.
// Tables of other xBase writers are read too; the index written is always FoxPro 2.x.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/table_support.h"
#include "platform/base/string_ops.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/table_reader.h"
#include "platform/xbase/tag_key.h"

namespace dorva::tool {

namespace {

using xbase::CompoundIndex;
using xbase::KeyEntry;
using xbase::KeyRows;
using xbase::TableReader;
using xbase::TagInfo;
using xbase::TagKey;

constexpr char kCheckHelp[] =
    "Usage: dorva-tool check TABLE...\n"
    "Checks every tag of each table's structural index: the tree can be walked, the keys\n"
    "come in order, every record is in the tag exactly once (or, with a FOR condition, every\n"
    "record that meets it) and carries the key its expression gives. A tag in an order this\n"
    "tool cannot reproduce (currency keys, a collation sequence other than machine order) is\n"
    "named and not checked. Exits 1 when any tag has a fault or is not checked, 2 when a\n"
    "file cannot be read.\n";

constexpr char kReindexHelp[] =
    "Usage: dorva-tool reindex TABLE...\n"
    "Builds every tag of each table's structural index afresh from the records, with its\n"
    "FOR condition. The new index is written beside the old one and then renamed into its\n"
    "place. When the expression of any tag cannot be evaluated, or its keys are in an order\n"
    "this tool cannot reproduce, nothing is written and the command exits 1 naming the tag.\n";

constexpr std::size_t kFaultsShownPerTag = 5;

bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key : a.record < b.record;
}

// The table and its index, opened for one command.
struct OpenedTable {
  std::unique_ptr<TableReader> reader;
  std::unique_ptr<CompoundIndex> index;
  std::string index_path;
  std::string alias;
  const char* command = "";
};

std::optional<OpenedTable> OpenTableAndIndex(FileSystem& fs, const char* command,
                                             const std::string& table_path, int& status) {
  status = kToolFileError;
  OpenedTable opened;
  opened.command = command;
  const std::string path = xbase::WithDefaultExtension(table_path, ".DBF");
  auto table = TableReader::Open(fs, path);
  if (!table.ok()) {
    ShowError(command, table.status());
    return std::nullopt;
  }
  opened.reader = std::move(*table);
  opened.alias = xbase::TableAlias(path);
  const std::optional<std::string> index_path = FindIndexBeside(fs, path);
  if (!index_path) {
    std::fprintf(stderr, "dorva-tool %s: %s: no structural index (%s is not there)\n", command,
                 path.c_str(), xbase::SiblingPath(path, ".CDX").c_str());
    return std::nullopt;
  }
  opened.index_path = *index_path;
  auto index = CompoundIndex::Open(fs, opened.index_path, OpenMode::kReadOnly);
  if (!index.ok()) {
    ShowReason(command, IndexErrorReason(opened.index_path, index.status()));
    return std::nullopt;
  }
  opened.index = std::move(*index);
  TypeTags(*opened.index, opened.reader->table());
  status = kToolOk;
  return opened;
}

// The tables a command was given, or the exit status of its help or usage mistake.
std::optional<std::vector<std::string>> ReadTables(const char* command, Args args, const char* help,
                                                   int& status) {
  std::string complaint;
  const std::optional<CommandLine> line = ReadCommandLine(args, {}, complaint);
  if (line && line->operands.empty() && !line->help) complaint = "no table named";
  if (!line || line->operands.empty() || line->help) {
    if (line && line->help) std::fputs(help, stdout);
    status = line && line->help ? kToolOk : BadCommandUsage(command, complaint, help);
    return std::nullopt;
  }
  return line->operands;
}

// Every record's key and whether the tag holds it, or nothing when a record cannot be read.
struct Evaluated {
  std::vector<KeyEntry> entries;  // one a record, in record order
  std::vector<bool> included;
};

std::optional<Evaluated> EvaluateAll(const char* command, TableReader& reader, const TagKey& key) {
  Evaluated result;
  std::vector<std::uint8_t> record(reader.table().record_length());
  for (std::uint32_t n = 1; n <= reader.table().record_count(); ++n) {
    if (auto read = reader.Read(n, record); !read.ok()) {
      ShowError(command, read);
      return std::nullopt;
    }
    result.entries.push_back({key.Key(record, n), n});
    result.included.push_back(key.Included(record, n));
  }
  return result;
}

// The faults of one tag, as lines of text, and notes on what is not a fault.
std::vector<std::string> CheckTag(OpenedTable& t, const TagInfo& tag, std::size_t& keys,
                                  std::vector<std::string>& notes) {
  std::vector<std::string> faults;
  std::string problem;
  const auto key = TagKey::For(tag, t.reader->table(), t.alias, problem);
  if (!key) notes.push_back("keys not compared: cannot evaluate " + problem);
  auto read = t.index->ReadTag(tag.name);
  if (!read.ok()) return {"cannot be walked: " + read.status().message()};
  std::vector<KeyEntry> entries = std::move(*read);
  keys = entries.size();
  if (tag.descending) std::reverse(entries.begin(), entries.end());
  const std::uint32_t count = t.reader->table().record_count();
  std::vector<std::uint8_t> seen(count + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const KeyEntry& e = entries[i];
    if (e.record == 0 || e.record > count) {
      faults.push_back("names record " + std::to_string(e.record) + ", past the table's end");
      continue;
    }
    if (seen[e.record]++) faults.push_back("holds record " + std::to_string(e.record) + " twice");
    if (i > 0 && EntryLess(e, entries[i - 1])) {
      faults.push_back("record " + std::to_string(e.record) + " is out of order");
    }
  }
  if (!faults.empty()) return faults;
  std::optional<Evaluated> evaluated;
  if (key) {
    evaluated = EvaluateAll(t.command, *t.reader, *key);
    if (!evaluated) return {"records cannot be read"};
  }
  for (std::uint32_t n = 1; n <= count && !tag.unique; ++n) {
    const bool belongs = evaluated ? evaluated->included[n - 1] : tag.for_expression.empty();
    if (belongs && !seen[n]) faults.push_back("lacks record " + std::to_string(n));
    if (evaluated && !belongs && seen[n]) {
      faults.push_back("holds record " + std::to_string(n) + ", which its FOR condition excludes");
    }
  }
  if (!evaluated) return faults;
  std::size_t other_case_table = 0;
  for (const KeyEntry& e : entries) {
    const std::string& expected = evaluated->entries[e.record - 1].key;
    if (expected == e.key) continue;
    // Another engine's UPPER leaves a few code page 866 letters as they are: such a key
    // orders differently but is not stale.
    if (key->key_type() == xbase::KeyType::kCharacter &&
        EngineUpperCase(tag.key_expression).find("UPPER") != std::string::npos &&
        EngineUpperCase(e.key) == EngineUpperCase(expected)) {
      ++other_case_table;
      continue;
    }
    faults.push_back("key of record " + std::to_string(e.record) + " differs from " +
                     tag.key_expression);
  }
  if (other_case_table > 0) {
    notes.push_back(std::to_string(other_case_table) +
                    " keys upper-cased by another code-page table (reindex makes them ours)");
  }
  return faults;
}

// The keys a rebuilt tag gets: of the records its condition takes, each with its key; for a
// unique tag the first record of each key only. Nothing when a record cannot be read.
std::optional<KeyRows> RebuiltKeys(TableReader& reader, const TagInfo& tag, const TagKey& key) {
  KeyRows rows(tag.key_length);
  if (Status read = xbase::ReadTagKeys(reader.table(), key, rows); !read.ok()) {
    ShowError("reindex", read);
    return std::nullopt;
  }
  if (tag.unique) xbase::SortKeyRows(rows, true);
  return rows;
}

int ReplaceIndex(FileSystem& fs, const std::string& index_path, const std::string& fresh) {
  const std::string old = index_path + ".old";
  (void)fs.Delete(old);
  if (const int error = fs.Rename(index_path, old).os_error()) {
    std::fprintf(stderr, "dorva-tool reindex: %s: cannot be renamed: %s; the new index is %s\n",
                 index_path.c_str(), std::strerror(error), fresh.c_str());
    return kToolFileError;
  }
  if (const int error = fs.Rename(fresh, index_path).os_error()) {
    std::fprintf(stderr, "dorva-tool reindex: %s: cannot be renamed: %s; the old index is %s\n",
                 fresh.c_str(), std::strerror(error), old.c_str());
    return kToolFileError;
  }
  (void)fs.Delete(old);
  (void)fs.SyncDirectoryOf(index_path);
  return kToolOk;
}

// Builds every tag into `fresh`; the status, with `fresh` removed unless it was completed.
int BuildIndex(FileSystem& fs, OpenedTable& t, const std::vector<TagInfo>& tags,
               const std::vector<std::unique_ptr<TagKey>>& keys, const std::string& fresh) {
  auto created = CompoundIndex::Create(fs, fresh);
  if (!created.ok()) {
    ShowReason("reindex", IndexErrorReason(fresh, created.status()));
    (void)fs.Delete(fresh);
    return kToolFileError;
  }
  std::unique_ptr<CompoundIndex> out = std::move(*created);
  auto failed = [&](const std::string& reason) {
    if (!reason.empty()) ShowReason("reindex", reason);
    out.reset();
    (void)fs.Delete(fresh);
    return kToolFileError;
  };
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t.index_path.c_str(),
              t.reader->table().path().c_str(), t.reader->table().record_count(), "Tag", "Keys",
              "Built");
  for (std::size_t i = 0; i < tags.size(); ++i) {
    TagInfo tag = tags[i];
    tag.key_type = keys[i]->key_type();
    std::optional<KeyRows> rows = RebuiltKeys(*t.reader, tag, *keys[i]);
    if (!rows) return failed("");
    const std::size_t count = rows->size();
    if (auto built = out->BuildTag(tag, std::move(*rows)); !built.ok()) {
      return failed(IndexErrorReason(fresh, built));
    }
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), count, "from the records");
  }
  if (auto flushed = out->Flush(true); !flushed.ok())
    return failed(IndexErrorReason(fresh, flushed));
  return kToolOk;
}

int CheckTable(FileSystem& fs, const std::string& table) {
  int status = kToolOk;
  std::optional<OpenedTable> t = OpenTableAndIndex(fs, "check", table, status);
  if (!t) return status;
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t->index_path.c_str(),
              t->reader->table().path().c_str(), t->reader->table().record_count(), "Tag", "Keys",
              "Result");
  const std::vector<TagInfo> tags = t->index->Tags();
  for (const TagInfo& tag : tags) {
    // A tag whose order cannot be reproduced is not judged either way.
    if (auto reason = TagKey::UnorderableReason(tag, t->reader->table(), t->alias)) {
      std::printf("  %-10s  %8s  not checked\n  %-10s  %8s  %s\n", tag.name.c_str(), "", "", "",
                  reason->c_str());
      status = std::max(status, kToolFault);
      continue;
    }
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

int ReindexTable(FileSystem& fs, const std::string& table) {
  int status = kToolOk;
  std::optional<OpenedTable> t = OpenTableAndIndex(fs, "reindex", table, status);
  if (!t) return status;
  const std::vector<TagInfo> tags = t->index->Tags();
  std::vector<std::unique_ptr<TagKey>> keys;
  for (const TagInfo& tag : tags) {
    std::string problem;
    keys.push_back(TagKey::For(tag, t->reader->table(), t->alias, problem));
    if (!keys.back()) {
      std::fprintf(stderr, "dorva-tool reindex: %s: tag %s cannot be rebuilt: %s\n",
                   t->index_path.c_str(), tag.name.c_str(), problem.c_str());
      status = kToolFault;
    }
  }
  if (status != kToolOk) return status;
  const std::string fresh = t->index_path + ".new";
  if (const int built = BuildIndex(fs, *t, tags, keys, fresh); built != kToolOk) return built;
  t->index.reset();
  return ReplaceIndex(fs, t->index_path, fresh);
}

}  // namespace

int RunCheck(Args args) {
  int status = kToolOk;
  const auto tables = ReadTables("check", args, kCheckHelp, status);
  if (!tables) return status;
  PosixFileSystem fs;
  for (const std::string& table : *tables) status = std::max(status, CheckTable(fs, table));
  return status;
}

int RunReindex(Args args) {
  int status = kToolOk;
  const auto tables = ReadTables("reindex", args, kReindexHelp, status);
  if (!tables) return status;
  PosixFileSystem fs;
  for (const std::string& table : *tables) status = std::max(status, ReindexTable(fs, table));
  return status;
}

}  // namespace dorva::tool
