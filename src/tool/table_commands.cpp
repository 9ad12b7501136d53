// dorva-tool check and reindex: every tag of a table's structural index against the table,
// and every tag built afresh into a new index file that then takes the old one's place.
// Tables of other xBase writers are read too; the index written is always FoxPro 2.x.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/known_tags.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/table_reader.h"
#include "platform/xbase/tag_key.h"
#include "tool/commands.h"
#include "tool/error_line.h"
#include "tool/index_repair.h"
#include "tool/table_support.h"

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
    "tool cannot reproduce (currency keys, texts in a collation sequence other than machine\n"
    "order) or with an expression it cannot evaluate is walked, named and not checked.\n"
    "Exits 1 when any tag has a fault or is not checked, 2 when a file cannot be read.\n";

constexpr char kReindexHelp[] =
    "Usage: dorva-tool reindex TABLE...\n"
    "Builds every tag of each table's structural index afresh from the records, with its\n"
    "FOR condition and collation, the tags in the order they had. The new index is written\n"
    "beside the old one and then renamed into its place. When the expression of any tag\n"
    "cannot be evaluated, gives a key longer than the tag's keys, or its keys are in an\n"
    "order this tool cannot reproduce, nothing is written and the command exits 1 naming\n"
    "the tag.\n";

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
  bool table_faults = false;  // warned of at the opening
};

Result<OpenedTable> OpenTableAndIndex(FileSystem& fs, const char* command,
                                      const std::string& table_path) {
  OpenedTable opened;
  opened.command = command;
  const Result<std::string> named = TablePath(fs, table_path);
  if (!named.ok()) return named.status();
  const std::string& path = *named;
  auto table = TableReader::Open(fs, path);
  if (!table.ok()) return table.status();
  opened.reader = std::move(*table);
  opened.alias = xbase::TableAlias(path);
  for (const Status& fault : TableFaults(*opened.reader)) {
    ShowError(command, fault);
    opened.table_faults = true;
  }
  const std::optional<std::string> index_path = FindIndexBeside(fs, path);
  if (!index_path) {
    return Status::OsError(
        ENOENT, path,
        "no structural index (" + xbase::SiblingPath(path, ".CDX") + " is not there)");
  }
  opened.index_path = *index_path;
  auto index = CompoundIndex::Open(fs, opened.index_path, OpenMode::kReadOnly);
  if (!index.ok()) return IndexFailure(opened.index_path, index.status());
  opened.index = std::move(*index);
  TypeTags(*opened.index, opened.reader->table());
  return opened;
}

// Every record's key and whether the tag holds it.
struct Evaluated {
  std::vector<std::optional<std::string>> keys;  // one a record, nothing where it is too long
  std::vector<bool> included;
};

Result<Evaluated> EvaluateAll(TableReader& reader, const TagKey& key) {
  Evaluated result;
  std::vector<std::uint8_t> record(reader.table().record_length());
  for (std::uint32_t n = 1; n <= reader.table().record_count(); ++n) {
    if (Status read = reader.Read(n, record); !read.ok()) return read;
    result.keys.push_back(key.Key(record, n));
    result.included.push_back(key.Included(record, n));
  }
  return result;
}

// The faults of one tag, as lines of text, and notes on what is not a fault; `unchecked`
// says why the keys were not compared with the records, when they were not.
std::vector<std::string> CheckTag(OpenedTable& t, const TagInfo& tag, std::size_t& keys,
                                  std::vector<std::string>& notes, std::string& unchecked) {
  std::vector<std::string> faults;
  const auto key = TagKey::For(tag, t.reader->table(), t.alias);
  if (!key.ok()) {
    unchecked = "cannot evaluate " + HeaderText(t.reader->table(), key.status().message());
  }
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
  if (key.ok()) {
    Result<Evaluated> all = EvaluateAll(*t.reader, **key);
    if (!all.ok()) {
      ShowError(t.command, all.status());
      return {"records cannot be read"};
    }
    evaluated = std::move(*all);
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
    const std::optional<std::string>& evaluated_key = evaluated->keys[e.record - 1];
    if (!evaluated_key) {
      faults.push_back("key of record " + std::to_string(e.record) + " is longer than the tag's " +
                       std::to_string(tag.key_length) + " bytes");
      continue;
    }
    const std::string& expected = *evaluated_key;
    if (expected == e.key) continue;
    // Another engine's UPPER leaves a few code page 866 letters as they are: such a key
    // orders differently but is not stale.
    if ((*key)->key_type() == xbase::KeyType::kCharacter &&
        EngineUpperCase(tag.key_expression).find("UPPER") != std::string::npos &&
        EngineUpperCase(e.key) == EngineUpperCase(expected)) {
      ++other_case_table;
      continue;
    }
    faults.push_back("key of record " + std::to_string(e.record) + " differs from " +
                     HeaderText(t.reader->table(), tag.key_expression));
  }
  if (other_case_table > 0) {
    notes.push_back(std::to_string(other_case_table) +
                    " keys upper-cased by another code-page table (reindex makes them ours)");
  }
  return faults;
}

// The keys a rebuilt tag gets: of the records its condition takes, each with its key; for a
// unique tag the first record of each key only. Why when a record cannot be read.
Result<KeyRows> RebuiltKeys(TableReader& reader, const TagInfo& tag, const TagKey& key) {
  KeyRows rows(tag.key_length);
  if (Status read = xbase::ReadTagKeys(reader.table(), key, rows); !read.ok()) return read;
  if (tag.unique) xbase::SortKeyRows(rows, true);
  return rows;
}

// A rename of the index that failed, and where the index the user is left with is.
Status RenameFailure(const Status& renamed, const std::string& path, const std::string& left) {
  return Status::OsError(renamed.os_error(), path,
                         "cannot be renamed: " + SystemReason(renamed.os_error()) + "; " + left);
}

Status ReplaceIndex(FileSystem& fs, const std::string& index_path, const std::string& fresh) {
  const std::string old = index_path + ".old";
  IgnoreResult(fs.Delete(old),
               "a stale .old of an earlier rebuild; the rename below says if it stayed");
  if (Status renamed = fs.Rename(index_path, old); !renamed.ok()) {
    return RenameFailure(renamed, index_path, "the new index is " + fresh);
  }
  if (Status renamed = fs.Rename(fresh, index_path); !renamed.ok()) {
    return RenameFailure(renamed, fresh, "the old index is " + old);
  }
  IgnoreResult(fs.Delete(old), "the new index is in place; a left .old only takes room");
  IgnoreResult(fs.SyncDirectoryOf(index_path),
               "the index is written and synced; only its name waits");
  return Status::Ok();
}

// Builds every tag into `fresh`, which is removed unless it was completed.
Status BuildIndex(FileSystem& fs, OpenedTable& t, const std::vector<TagInfo>& tags,
                  const std::vector<std::unique_ptr<TagKey>>& keys, const std::string& fresh) {
  auto created = CompoundIndex::Create(fs, fresh);
  if (!created.ok()) {
    IgnoreResult(fs.Delete(fresh), "the failure being reported matters more");
    return IndexFailure(fresh, created.status());
  }
  std::unique_ptr<CompoundIndex> out = std::move(*created);
  auto failed = [&](const Status& failure) {
    out.reset();
    IgnoreResult(fs.Delete(fresh), "the failure being reported matters more");
    return failure;
  };
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t.index_path.c_str(),
              t.reader->table().path().c_str(), t.reader->table().record_count(), "Tag", "Keys",
              "Built");
  for (std::size_t i = 0; i < tags.size(); ++i) {
    TagInfo tag = tags[i];
    tag.key_type = keys[i]->key_type();
    Result<KeyRows> rows = RebuiltKeys(*t.reader, tag, *keys[i]);
    if (!rows.ok()) return failed(rows.status());
    const std::size_t count = rows->size();
    if (auto built = out->BuildTag(tag, std::move(*rows)); !built.ok()) {
      return failed(IndexFailure(fresh, built));
    }
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), count, "from the records");
  }
  if (auto flushed = out->Flush(true); !flushed.ok()) return failed(IndexFailure(fresh, flushed));
  return Status::Ok();
}

int CheckTable(FileSystem& fs, const std::string& table) {
  Result<OpenedTable> t = OpenTableAndIndex(fs, "check", table);
  if (!t.ok()) return Fail("check", t.status());
  int status = kToolOk;
  std::printf("Index %s, table %s, %u records\n  %-10s  %8s  %s\n", t->index_path.c_str(),
              t->reader->table().path().c_str(), t->reader->table().record_count(), "Tag", "Keys",
              "Result");
  for (const TagInfo& tag : TagsInFileOrder(*t->index)) {
    // A tag whose order cannot be reproduced is not judged either way.
    if (Status orderable = TagKey::CheckOrderable(tag, t->reader->table(), t->alias);
        !orderable.ok()) {
      std::printf("  %-10s  %8s  not checked\n  %-10s  %8s  %s\n", tag.name.c_str(), "", "", "",
                  HeaderText(t->reader->table(), orderable.message()).c_str());
      status = std::max(status, kToolFault);
      continue;
    }
    std::size_t keys = 0;
    std::vector<std::string> notes;
    std::string unchecked;
    const std::vector<std::string> faults = CheckTag(*t, tag, keys, notes, unchecked);
    const std::string result = faults.size() > 1    ? std::to_string(faults.size()) + " faults"
                               : faults.size() == 1 ? "1 fault"
                               : unchecked.empty()  ? "ok"
                                                    : "not checked";
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), keys, result.c_str());
    for (std::size_t i = 0; i < std::min(faults.size(), kFaultsShownPerTag); ++i) {
      std::printf("  %-10s  %8s  %s\n", "", "", faults[i].c_str());
    }
    if (!unchecked.empty()) std::printf("  %-10s  %8s  %s\n", "", "", unchecked.c_str());
    for (const std::string& note : notes)
      std::printf("  %-10s  %8s  note: %s\n", "", "", note.c_str());
    if (!faults.empty() || !unchecked.empty()) status = kToolFault;
  }
  return t->table_faults ? std::max(status, kToolFault) : status;
}

// A tag of the table's known layout as the index stores it; nothing when the table lacks
// the fields its key needs.
std::optional<TagInfo> KnownTag(const db::TagSpec& spec, const xbase::DbfFile& table) {
  const auto key = xbase::ParseKeyExpression(spec.key, table.fields());
  if (!key) return std::nullopt;
  TagInfo tag;
  tag.name = EngineUpperCase(spec.name);
  tag.key_expression = std::string(spec.key);
  tag.key_length = key->length;
  return tag;
}

// The table opened for repair's look at its index, the index not yet opened.
Result<OpenedTable> OpenTableForIndex(FileSystem& fs, const std::string& table_path,
                                      const std::string& index_path) {
  const std::string path = xbase::WithDefaultExtension(table_path, ".DBF");
  auto reader = TableReader::Open(fs, path);
  if (!reader.ok()) return reader.status();
  OpenedTable t;
  t.reader = std::move(*reader);
  t.index_path = index_path;
  t.alias = xbase::TableAlias(path);
  t.command = "repair";
  return t;
}

}  // namespace

Result<IndexRebuild> ExamineStructuralIndex(FileSystem& fs, const std::string& table_path) {
  IndexRebuild rebuild;
  const std::optional<std::string> index_path =
      FindIndexBeside(fs, xbase::WithDefaultExtension(table_path, ".DBF"));
  if (!index_path) return rebuild;
  rebuild.index_path = *index_path;
  Result<OpenedTable> t = OpenTableForIndex(fs, table_path, *index_path);
  if (!t.ok()) return t.status();
  const xbase::DbfFile& table = t->reader->table();
  auto index = CompoundIndex::Open(fs, *index_path, OpenMode::kReadOnly);
  if (!index.ok() && index.status().code() != xbase::kDamagedFile) {
    return IndexFailure(*index_path, index.status());
  }
  if (!index.ok()) {
    rebuild.damage = index.status().message();
  } else {
    t->index = std::move(*index);
    TypeTags(*t->index, table);
    rebuild.tags = TagsInFileOrder(*t->index);  // rebuilt in that order, keeping their numbers
    for (const TagInfo& tag : rebuild.tags) {
      if (!TagKey::CheckOrderable(tag, table, t->alias).ok()) continue;  // not judged either way
      std::size_t keys = 0;
      std::vector<std::string> notes;
      std::string unchecked;  // keys not compared are no damage of the tree
      const std::vector<std::string> faults = CheckTag(*t, tag, keys, notes, unchecked);
      if (!faults.empty()) {
        rebuild.damage = *index_path + ": tag " + tag.name + " " + faults.front();
        break;
      }
    }
  }
  rebuild.own_definitions = !rebuild.tags.empty();
  for (const TagInfo& tag : rebuild.tags) {
    if (!TagKey::For(tag, table, t->alias).ok()) rebuild.own_definitions = false;
  }
  if (rebuild.own_definitions) return rebuild;
  rebuild.tags.clear();
  for (const db::TagSpec& spec : db::KnownTags(table.fields())) {
    if (auto tag = KnownTag(spec, table)) rebuild.tags.push_back(std::move(*tag));
  }
  return rebuild;
}

Status RebuildIndex(FileSystem& fs, const std::string& table_path, const IndexRebuild& rebuild) {
  if (rebuild.tags.empty()) {
    return Status::Fault(rebuild.index_path,
                         "its tag definitions cannot be read, and the table is neither an "
                         "areas table nor a message base");
  }
  Result<OpenedTable> t = OpenTableForIndex(fs, table_path, rebuild.index_path);
  if (!t.ok()) return t.status();
  std::vector<std::unique_ptr<TagKey>> keys;
  for (const TagInfo& tag : rebuild.tags) {
    auto key = TagKey::For(tag, t->reader->table(), t->alias);
    if (!key.ok()) {
      return Status::Fault(rebuild.index_path,
                           "tag " + tag.name + " cannot be rebuilt: " + key.status().message());
    }
    keys.push_back(std::move(*key));
  }
  const std::string fresh = rebuild.index_path + ".new";
  if (Status built = BuildIndex(fs, *t, rebuild.tags, keys, fresh); !built.ok()) return built;
  return ReplaceIndex(fs, rebuild.index_path, fresh);
}

namespace {

int ReindexTable(FileSystem& fs, const std::string& table) {
  Result<OpenedTable> t = OpenTableAndIndex(fs, "reindex", table);
  if (!t.ok()) return Fail("reindex", t.status());
  int status = kToolOk;
  // Built in the order of the old file, so that every tag keeps its number.
  const std::vector<TagInfo> tags = TagsInFileOrder(*t->index);
  std::vector<std::unique_ptr<TagKey>> keys;
  for (const TagInfo& tag : tags) {
    auto key = TagKey::For(tag, t->reader->table(), t->alias);
    if (!key.ok()) {
      status = Fail(
          "reindex",
          Status::Fault(t->index_path, "tag " + tag.name + " cannot be rebuilt: " +
                                           HeaderText(t->reader->table(), key.status().message())));
    }
    keys.push_back(key.ok() ? std::move(*key) : nullptr);
  }
  if (status != kToolOk) return status;
  const std::string fresh = t->index_path + ".new";
  if (Status built = BuildIndex(fs, *t, tags, keys, fresh); !built.ok()) {
    return Fail("reindex", built);
  }
  t->index.reset();
  if (Status replaced = ReplaceIndex(fs, t->index_path, fresh); !replaced.ok()) {
    return Fail("reindex", replaced);
  }
  return t->table_faults ? kToolFault : kToolOk;
}

int RunCheck(FileSystem& fs, const CommandLine& line) {
  int status = kToolOk;
  for (const std::string& table : line.operands) status = std::max(status, CheckTable(fs, table));
  return status;
}

int RunReindex(FileSystem& fs, const CommandLine& line) {
  int status = kToolOk;
  for (const std::string& table : line.operands) status = std::max(status, ReindexTable(fs, table));
  return status;
}

}  // namespace

const Command kCheckCommand = {
    .name = "check",
    .arguments = "TABLE...",
    .summary = "check every index tag of tables against them",
    .help = kCheckHelp,
    .options = {},
    .operands = {.fewest = 1, .most = SIZE_MAX, .too_few = "no table named", .too_many = ""},
    .run = RunCheck,
};

const Command kReindexCommand = {
    .name = "reindex",
    .arguments = "TABLE...",
    .summary = "rebuild every index tag of tables",
    .help = kReindexHelp,
    .options = {},
    .operands = {.fewest = 1, .most = SIZE_MAX, .too_few = "no table named", .too_many = ""},
    .run = RunReindex,
};

}  // namespace dorva::tool
