#include "tool/archive_index_join.h"

#include <algorithm>

#include "tool/archive_sink.h"
#include "tool/archive_sqlite_run.h"

namespace dorva::tool {

namespace {

// The rows of an index's data table that are records of the whole, not pages of a segment.
constexpr std::int64_t kTotalsRow = 1;
constexpr std::int64_t kStructureRow = 10;
// A segment's pages are numbered in the data table from its id shifted past the bits of the
// page number, the doclist index's height and its flag.
constexpr int kSegmentShift = 37;
constexpr std::uint64_t kMostSegments = 2000;
constexpr std::uint64_t kMostLevels = 64;
// The layout of the records read and written here, unchanged from FTS5's first release until
// the one that added counts of deleted entries to each segment.
constexpr int kFirstKnownVersion = 3009000;
constexpr int kFirstUnknownVersion = 3043000;

// The index tables of a full-text table of external content; its settings among them.
constexpr const char* kIndexTables[] = {"messages_fts_data", "messages_fts_idx",
                                        "messages_fts_docsize", "messages_fts_config"};

class VarintReader {
 public:
  explicit VarintReader(std::string_view bytes) : bytes_(bytes) {}
  // SQLite's varint: seven bits a byte, high ones first, the ninth byte whole.
  bool Read(std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
      if (at_ == bytes_.size()) return false;
      const auto byte = static_cast<std::uint8_t>(bytes_[at_++]);
      if (i == 8) {
        value = (value << 8) | byte;
        break;
      }
      value = (value << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0) break;
    }
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

void AppendVarint(std::string& out, std::uint64_t value) {
  char bytes[9];
  if (value >> 56) {
    bytes[8] = static_cast<char>(value & 0xff);
    value >>= 8;
    for (int i = 7; i >= 0; --i, value >>= 7) bytes[i] = static_cast<char>((value & 0x7f) | 0x80);
    out.append(bytes, 9);
    return;
  }
  int length = 0;
  do {
    bytes[length++] = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  } while (value != 0);
  bytes[0] = static_cast<char>(bytes[0] & 0x7f);
  while (length > 0) out += bytes[--length];
}

Status UnknownLayout(std::string_view what) {
  return DatabaseError("the full-text index's " + std::string(what) +
                       " is not laid out as this tool knows");
}

// One statement of `db`, its values bound in order, stepped to its end; the blob of its one
// row's first column in `blob` where asked for (left empty without a row).
Status Step(sqlite3* db, const std::string& sql, std::initializer_list<std::int64_t> values,
            std::string* blob = nullptr) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  int place = 0;
  for (std::int64_t value : values) sqlite3_bind_int64(statement, ++place, value);
  int stepped = sqlite3_step(statement);
  if (blob != nullptr) {
    blob->clear();
    if (stepped == SQLITE_ROW) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
      blob->assign(bytes ? bytes : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
      stepped = sqlite3_step(statement);
    }
  }
  sqlite3_finalize(statement);
  if (stepped != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(db));
  return {};
}

// The database at `path` attached to `db` as `name`.
Status Attach(sqlite3* db, const std::string& path, const std::string& name) {
  sqlite3_stmt* attach = nullptr;
  if (sqlite3_prepare_v2(db, ("ATTACH ?1 AS " + name).c_str(), -1, &attach, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(db));
  }
  sqlite3_bind_text64(attach, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8);
  const int attached = sqlite3_step(attach);
  sqlite3_finalize(attach);
  if (attached != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(db));
  // Its pages are read once, in order: a small cache is enough.
  return RunSql(db, "PRAGMA " + name + ".cache_size = -256");
}

// `copy` run in one transaction of `archive`, with the database at `path` attached as words.
Status WithWordsAttached(sqlite3* archive, const std::string& path,
                         const std::function<Status()>& copy) {
  if (Status attached = Attach(archive, path, "words"); !attached.ok()) return attached;
  Status copied = RunSql(archive, "BEGIN");
  if (copied.ok()) copied = copy();
  if (copied.ok()) copied = RunSql(archive, "COMMIT");
  if (!copied.ok()) IgnoreResult(RunSql(archive, "ROLLBACK"), "the copy's own failure is told");
  const Status detached = RunSql(archive, "DETACH words");
  return copied.ok() ? detached : copied;
}

// The index tables of `archive` emptied.
Status EmptyIndex(sqlite3* archive) {
  std::string emptied = "BEGIN;";
  for (const char* table : kIndexTables) emptied += "DELETE FROM main." + std::string(table) + ";";
  return RunSql(archive, emptied + "COMMIT");
}

// One index written whole: its tables copied as they are.
Status CopyWhole(sqlite3* archive, const std::string& path) {
  if (Status emptied = EmptyIndex(archive); !emptied.ok()) return emptied;
  return WithWordsAttached(archive, path, [archive] {
    std::string copy;
    for (const char* table : kIndexTables) {
      copy += "INSERT INTO main." + std::string(table) + " SELECT * FROM words." + table + ";";
    }
    return RunSql(archive, copy);
  });
}

// The segments of the index in `words`, with their pages and terms, copied into the archive's
// under the numbers after those of `whole`, and its row sizes with them; `whole` and `totals`
// take its structure and counts.
Status CopySegments(sqlite3* archive, const std::string& words, IndexStructure& whole,
                    std::vector<std::uint64_t>& totals) {
  std::string record;
  const std::string data = words + ".messages_fts_data";
  if (Status read =
          Step(archive, "SELECT block FROM " + data + " WHERE id = ?", {kStructureRow}, &record);
      !read.ok()) {
    return read;
  }
  Result<IndexStructure> structure = ReadIndexStructure(record);
  if (!structure.ok()) return structure.status();
  if (!whole.segments.empty() && structure->cookie != whole.cookie) {
    return UnknownLayout("settings");
  }
  if (Status read =
          Step(archive, "SELECT block FROM " + data + " WHERE id = ?", {kTotalsRow}, &record);
      !read.ok()) {
    return read;
  }
  Result<std::vector<std::uint64_t>> counts = ReadIndexTotals(record);
  if (!counts.ok()) return counts.status();
  totals.resize(std::max(totals.size(), counts->size()));
  for (std::size_t i = 0; i < counts->size(); ++i) totals[i] += (*counts)[i];
  for (const IndexSegment& segment : structure->segments) {
    const auto from = static_cast<std::int64_t>(segment.id);
    const auto to = static_cast<std::int64_t>(whole.segments.size() + 1);
    if (to > static_cast<std::int64_t>(kMostSegments)) return UnknownLayout("segments");
    if (Status copied = Step(
            archive,
            "INSERT INTO main.messages_fts_data (id, block) SELECT id + ?1, "
            "block FROM " +
                data + " WHERE id >= ?2 AND id < ?3",
            {(to - from) << kSegmentShift, from << kSegmentShift, (from + 1) << kSegmentShift});
        !copied.ok()) {
      return copied;
    }
    if (Status copied = Step(archive,
                             "INSERT INTO main.messages_fts_idx (segid, term, pgno) SELECT ?1, "
                             "term, pgno FROM " +
                                 words + ".messages_fts_idx WHERE segid = ?2",
                             {to, from});
        !copied.ok()) {
      return copied;
    }
    whole.segments.push_back(
        {static_cast<std::uint64_t>(to), segment.first_page, segment.last_page});
  }
  whole.cookie = structure->cookie;
  whole.levels = std::max(whole.levels, structure->levels);
  whole.write_counter += structure->write_counter;
  return Step(
      archive,
      "INSERT INTO main.messages_fts_docsize SELECT * FROM " + words + ".messages_fts_docsize", {});
}

// The records that list the segments of the whole index and count its rows and words.
Status WriteRecords(sqlite3* archive, const IndexStructure& whole,
                    const std::vector<std::uint64_t>& totals) {
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(archive, "INSERT INTO main.messages_fts_data (id, block) VALUES (?, ?)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    return DatabaseError(sqlite3_errmsg(archive));
  }
  int stepped = SQLITE_DONE;
  for (const auto& [row, record] : {std::pair{kTotalsRow, WriteIndexTotals(totals)},
                                    std::pair{kStructureRow, WriteIndexStructure(whole)}}) {
    sqlite3_bind_int64(insert, 1, row);
    sqlite3_bind_blob64(insert, 2, record.data(), record.size(), SQLITE_TRANSIENT);
    stepped = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (stepped != SQLITE_DONE) break;
  }
  sqlite3_finalize(insert);
  if (stepped != SQLITE_DONE) return DatabaseError(sqlite3_errmsg(archive));
  return {};
}

}  // namespace

Result<IndexStructure> ReadIndexStructure(std::string_view record) {
  if (record.size() < 4) return UnknownLayout("list of segments");
  IndexStructure structure;
  for (int i = 0; i < 4; ++i) {
    structure.cookie = (structure.cookie << 8) | static_cast<std::uint8_t>(record[i]);
  }
  VarintReader reader(record.substr(4));
  std::uint64_t count = 0;
  if (!reader.Read(structure.levels) || !reader.Read(count) ||
      !reader.Read(structure.write_counter) || structure.levels > kMostLevels ||
      count > kMostSegments) {
    return UnknownLayout("list of segments");
  }
  for (std::uint64_t level = 0; level < structure.levels; ++level) {
    std::uint64_t merging = 0, segments = 0;
    if (!reader.Read(merging) || !reader.Read(segments) ||
        segments > count - structure.segments.size()) {
      return UnknownLayout("list of segments");
    }
    if (merging != 0) return UnknownLayout("list of segments (a merge under way)");
    for (std::uint64_t i = 0; i < segments; ++i) {
      IndexSegment segment;
      if (!reader.Read(segment.id) || !reader.Read(segment.first_page) ||
          !reader.Read(segment.last_page) || segment.id == 0 || segment.id > 0xffff) {
        return UnknownLayout("list of segments");
      }
      structure.segments.push_back(segment);
    }
  }
  if (!reader.AtEnd() || structure.segments.size() != count) {
    return UnknownLayout("list of segments");
  }
  return structure;
}

std::string WriteIndexStructure(const IndexStructure& structure) {
  std::string record;
  for (int shift = 24; shift >= 0; shift -= 8) {
    record += static_cast<char>((structure.cookie >> shift) & 0xff);
  }
  const std::uint64_t levels =
      std::max<std::uint64_t>(structure.levels, structure.segments.empty() ? 0 : 1);
  AppendVarint(record, levels);
  AppendVarint(record, structure.segments.size());
  AppendVarint(record, structure.write_counter);
  for (std::uint64_t level = 0; level < levels; ++level) {
    const bool last = level + 1 == levels;
    AppendVarint(record, 0);  // no merge under way
    AppendVarint(record, last ? structure.segments.size() : 0);
    if (!last) continue;
    for (const IndexSegment& segment : structure.segments) {
      AppendVarint(record, segment.id);
      AppendVarint(record, segment.first_page);
      AppendVarint(record, segment.last_page);
    }
  }
  return record;
}

Result<std::vector<std::uint64_t>> ReadIndexTotals(std::string_view record) {
  std::vector<std::uint64_t> totals;
  VarintReader reader(record);
  while (!reader.AtEnd()) {
    if (!reader.Read(totals.emplace_back())) return UnknownLayout("counts");
  }
  return totals;
}

std::string WriteIndexTotals(const std::vector<std::uint64_t>& totals) {
  std::string record;
  for (std::uint64_t total : totals) AppendVarint(record, total);
  return record;
}

bool KnowsIndexLayout() {
  const int version = sqlite3_libversion_number();
  return version >= kFirstKnownVersion && version < kFirstUnknownVersion;
}

Status JoinWordIndexes(sqlite3* archive, const std::vector<std::string>& paths,
                       const std::function<void()>& copied) {
  if (paths.size() == 1) return CopyWhole(archive, paths.front());
  if (Status emptied = EmptyIndex(archive); !emptied.ok()) return emptied;
  IndexStructure whole;
  std::vector<std::uint64_t> totals;
  // One database attached at a time, whatever number of them SQLite can attach at once.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Status share = WithWordsAttached(archive, paths[i], [&] {
      const Status settings = i == 0 ? RunSql(archive,
                                              "INSERT INTO main.messages_fts_config SELECT * FROM "
                                              "words.messages_fts_config")
                                     : Status{};
      return settings.ok() ? CopySegments(archive, "words", whole, totals) : settings;
    });
    if (!share.ok()) return share;
    copied();
  }
  return WriteRecords(archive, whole, totals);
}

}  // namespace dorva::tool
