// dorva-tool check and reindex: every tag of a table's structural index against the table,
// and every tag built afresh into a new index file that then takes the old one's place.
// Tables of other xBase writers are read too; the index written is always FoxPro 2.x.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/known_tags.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/record_blocks.h"
#include "platform/xbase/scratch_file.h"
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
using xbase::KeySorter;
using xbase::SortedKeys;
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

// The fault lines of one tag: the first few as text, and how many there are in all.
struct Faults {
  std::vector<std::string> shown;
  std::size_t count = 0;
  void Add(std::string line) {
    if (shown.size() < kFaultsShownPerTag) shown.push_back(std::move(line));
    ++count;
  }
};

// A failure of the index at `path`, or of the scratch file its keys were sorted in, which
// names itself.
Status IndexOrScratchFailure(std::string_view path, const Status& error) {
  return error.kind() == StatusKind::kOsError && !error.path().empty() ? error
                                                                        : IndexFailure(path, error);
}

// The tag's entries in stored order are walked once for their record numbers and order;
// when those are sound, the entries sorted by record are walked beside the table's records
// to compare each key with the one its expression gives, and the tag is walked once more
// for the keys that differ, in its order. Memory holds three bits a record and the sorting's
// key memory.
class TagCheck {
 public:
  TagCheck(OpenedTable& t, const TagInfo& tag, FileSystem& fs)
      : t_(t), tag_(tag), fs_(fs), count_(t.reader->table().record_count()) {
    auto key = TagKey::For(tag, t.reader->table(), t.alias);
    if (key.ok()) {
      key_ = std::move(*key);
    } else {
      unchecked = "cannot evaluate " + HeaderText(t.reader->table(), key.status().message());
    }
  }

  // The faults; the failure of the sorting's scratch file or of the tag's second walk.
  Result<Faults> Run();

  std::size_t keys = 0;
  std::vector<std::string> notes;
  std::string unchecked;  // why the keys were not compared with the records, when they were not

 private:
  bool WalkTag(Faults& faults, std::optional<KeySorter>& by_record);
  bool CompareWithRecords(Faults& faults, SortedKeys* by_record);
  Status ShowKeyFaults(Faults& faults);

  OpenedTable& t_;
  const TagInfo& tag_;
  FileSystem& fs_;
  std::uint32_t count_;
  std::unique_ptr<TagKey> key_;
  std::vector<bool> seen_;
  std::vector<bool> differs_;   // a record whose key is not its expression's
  std::vector<bool> overlong_;  // a record whose expression gives more than the tag holds
  std::size_t key_faults_ = 0;
};

Result<Faults> TagCheck::Run() {
  Faults faults;
  std::optional<KeySorter> by_record;
  if (key_) {
    by_record.emplace(tag_.key_length + 4, false, xbase::kKeyMemory,
                      xbase::ScratchFile::For(fs_, t_.index_path));
  }
  if (!WalkTag(faults, by_record) || faults.count > 0) return faults;
  std::optional<SortedKeys> sorted;
  if (by_record) {
    Result<SortedKeys> finished = by_record->Finish();
    if (!finished.ok()) return IndexOrScratchFailure(t_.index_path, finished.status());
    sorted.emplace(std::move(*finished));
  }
  if (!CompareWithRecords(faults, sorted ? &*sorted : nullptr)) {
    return Faults{{"records cannot be read"}, 1};
  }
  if (key_faults_ > 0) {
    if (Status shown = ShowKeyFaults(faults); !shown.ok()) return shown;
  }
  return faults;
}

// False, with the one fault in `faults`, when the tree cannot be walked.
bool TagCheck::WalkTag(Faults& faults, std::optional<KeySorter>& by_record) {
  auto stream = t_.index->TagRows(tag_.name);
  Status walked = stream.ok() ? Status::Ok() : stream.status();
  const auto key_length = static_cast<std::size_t>(tag_.key_length);
  const std::size_t width = key_length + 4;
  seen_.assign(std::size_t{count_} + 1, false);
  std::vector<std::uint8_t> previous;
  if (walked.ok()) {
    walked = ForEachRow(**stream, width, [&](const std::uint8_t* row) {
      ++keys;
      const std::uint32_t record = xbase::RowRecord(row, key_length);
      const bool in_order = previous.empty() || std::memcmp(row, previous.data(), width) >= 0;
      previous.assign(row, row + width);
      if (record == 0 || record > count_) {
        faults.Add("names record " + std::to_string(record) + ", past the table's end");
        return;
      }
      if (seen_[record]) faults.Add("holds record " + std::to_string(record) + " twice");
      seen_[record] = true;
      if (!in_order) faults.Add("record " + std::to_string(record) + " is out of order");
      if (by_record) {
        std::uint8_t* entry = by_record->Add(record);
        xbase::PutRowRecord(entry, 0, record);
        std::memcpy(entry + 4, row, key_length);
      }
    });
  }
  if (walked.ok()) return true;
  faults = Faults{};
  faults.Add("cannot be walked: " + walked.message());
  return false;
}

// False when a record cannot be read (its error shown).
bool TagCheck::CompareWithRecords(Faults& faults, SortedKeys* by_record) {
  const auto key_length = static_cast<std::size_t>(tag_.key_length);
  std::unique_ptr<xbase::RowStream> entries;
  std::span<const std::uint8_t> block;
  Status entry_read;
  if (key_) {
    entries = by_record->Open(std::size_t{4} << 20);
    differs_.assign(std::size_t{count_} + 1, false);
    overlong_.assign(std::size_t{count_} + 1, false);
  }
  // The next entry of the tag by record: the tag's key for that record.
  const auto next_key = [&]() -> const std::uint8_t* {
    if (block.empty()) {
      Result<std::span<const std::uint8_t>> rows = entries->Next();
      if (!rows.ok()) entry_read = rows.status();
      if (!rows.ok() || rows->empty()) return nullptr;
      block = *rows;
    }
    const std::uint8_t* key = block.data() + 4;
    block = block.subspan(key_length + 8);
    return key;
  };
  const bool upper = key_ && key_->key_type() == xbase::KeyType::kCharacter &&
                     EngineUpperCase(tag_.key_expression).find("UPPER") != std::string::npos;
  std::size_t other_case_table = 0;
  std::string expected(key_length, ' ');
  Status read = xbase::ForEachRecord(
      t_.reader->table(), [&](std::span<const std::uint8_t> record, std::uint32_t n) {
        const bool belongs = key_ ? key_->Included(record, n) : tag_.for_expression.empty();
        if (!tag_.unique && belongs && !seen_[n]) faults.Add("lacks record " + std::to_string(n));
        if (!tag_.unique && key_ && !belongs && seen_[n]) {
          faults.Add("holds record " + std::to_string(n) + ", which its FOR condition excludes");
        }
        if (!key_ || !seen_[n]) return;
        const std::uint8_t* held = next_key();
        if (held == nullptr) return;
        const std::size_t width =
            key_->KeyInto(record, n, reinterpret_cast<std::uint8_t*>(expected.data()));
        if (width > key_length) {
          overlong_[n] = true;
          ++key_faults_;
          return;
        }
        if (std::memcmp(held, expected.data(), key_length) == 0) return;
        // Another engine's UPPER leaves a few code page 866 letters as they are: such a key
        // orders differently but is not stale.
        const std::string_view stored(reinterpret_cast<const char*>(held), key_length);
        if (upper && EngineUpperCase(stored) == EngineUpperCase(expected)) {
          ++other_case_table;
          return;
        }
        differs_[n] = true;
        ++key_faults_;
      });
  if (read.ok()) read = entry_read;
  if (!read.ok()) {
    ShowError(t_.command, read);
    return false;
  }
  if (other_case_table > 0) {
    notes.push_back(std::to_string(other_case_table) +
                    " keys upper-cased by another code-page table (reindex makes them ours)");
  }
  return true;
}

// The keys that are too long or differ, named in the tag's order.
Status TagCheck::ShowKeyFaults(Faults& faults) {
  auto stream = t_.index->TagRows(tag_.name);
  if (!stream.ok()) return IndexFailure(t_.index_path, stream.status());
  const auto key_length = static_cast<std::size_t>(tag_.key_length);
  const std::string expression = HeaderText(t_.reader->table(), tag_.key_expression);
  Status walked = ForEachRow(**stream, key_length + 4, [&](const std::uint8_t* row) {
    const std::uint32_t record = xbase::RowRecord(row, key_length);
    if (overlong_[record]) {
      faults.Add("key of record " + std::to_string(record) + " is longer than the tag's " +
                 std::to_string(tag_.key_length) + " bytes");
    } else if (differs_[record]) {
      faults.Add("key of record " + std::to_string(record) + " differs from " + expression);
    }
  });
  return walked.ok() ? walked : IndexFailure(t_.index_path, walked);
}

// The keys a rebuilt tag gets, sorted in `memory` bytes: of the records its condition takes,
// each with its key; for a unique tag the first record of each key only. Why when a record
// cannot be read or the keys cannot be sorted.
Result<SortedKeys> RebuiltKeys(CompoundIndex& out, const std::string& fresh, TableReader& reader,
                               const TagInfo& tag, const TagKey& key, std::size_t memory) {
  KeySorter rows = out.Sorter(tag.key_length, tag.unique, memory);
  if (Status read = xbase::ReadTagKeys(reader.table(), key, rows); !read.ok()) return read;
  Result<SortedKeys> sorted = rows.Finish();
  if (!sorted.ok()) return IndexOrScratchFailure(fresh, sorted.status());
  return sorted;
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
    // Every tag's last keys wait in memory for the one write of the index: they share it.
    Result<SortedKeys> rows = RebuiltKeys(*out, fresh, *t.reader, tag, *keys[i],
                                          out->key_memory() / tags.size());
    if (!rows.ok()) return failed(rows.status());
    const std::size_t count = rows->size();
    if (auto built = out->BuildTag(tag, std::move(*rows)); !built.ok()) {
      return failed(IndexOrScratchFailure(fresh, built));
    }
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), count, "from the records");
  }
  if (auto flushed = out->Flush(true); !flushed.ok()) {
    return failed(IndexOrScratchFailure(fresh, flushed));
  }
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
    TagCheck check(*t, tag, fs);
    const Result<Faults> faults = check.Run();
    if (!faults.ok()) return Fail("check", faults.status());
    const std::string result = faults->count > 1    ? std::to_string(faults->count) + " faults"
                               : faults->count == 1 ? "1 fault"
                               : check.unchecked.empty() ? "ok"
                                                         : "not checked";
    std::printf("  %-10s  %8zu  %s\n", tag.name.c_str(), check.keys, result.c_str());
    for (const std::string& fault : faults->shown) {
      std::printf("  %-10s  %8s  %s\n", "", "", fault.c_str());
    }
    if (!check.unchecked.empty()) {
      std::printf("  %-10s  %8s  %s\n", "", "", check.unchecked.c_str());
    }
    for (const std::string& note : check.notes)
      std::printf("  %-10s  %8s  note: %s\n", "", "", note.c_str());
    if (faults->count > 0 || !check.unchecked.empty()) status = kToolFault;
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
      TagCheck check(*t, tag, fs);  // keys not compared are no damage of the tree
      const Result<Faults> faults = check.Run();
      if (!faults.ok()) return faults.status();
      if (faults->count > 0) {
        rebuild.damage = *index_path + ": tag " + tag.name + " " + faults->shown.front();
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
