#include "convert/installation_survey.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "convert/conversion_context.h"
#include "convert/message_base.h"
#include "convert/shown_names.h"
#include "db/engine.h"
#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_schemas.h"
#include "db/table_swap.h"
#include "platform/base/string_ops.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/memo_file.h"

namespace dorva::convert {

namespace {

constexpr std::string_view kAreasTable = "DORVA";
constexpr std::uint64_t kIndexAllowance = 1 << 20;
// The file made and removed to learn whether the base directory takes new files.
constexpr std::string_view kProbeExtension = ".TRY";

std::string FieldBytes(const xbase::DbfFile& table, std::span<const std::uint8_t> record,
                       std::string_view name) {
  const int index = table.FindField(name);
  if (index < 0) return {};
  const xbase::Field& field = table.fields()[static_cast<std::size_t>(index)];
  return std::string(reinterpret_cast<const char*>(record.data()) + field.offset,
                     static_cast<std::size_t>(field.length));
}

bool Deleted(std::span<const std::uint8_t> record) { return !record.empty() && record[0] == '*'; }

// The memo fields of one record, read straight from the memo file.
class RecordMemoPort final : public MemoPort {
 public:
  RecordMemoPort(const xbase::DbfFile& table, xbase::MemoFile* memos)
      : table_(table), memos_(memos) {}
  void Use(std::span<const std::uint8_t> record) { record_ = record; }

  Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> buffer) override {
    const Result<std::uint32_t> block = Block(field);
    if (!block.ok()) return block.status();
    if (*block == 0) return std::size_t{0};
    return memos_->Read(*block, buffer);
  }
  Result<std::uint32_t> MemoLength(std::string_view field) override {
    const Result<std::uint32_t> block = Block(field);
    if (!block.ok() || *block == 0) return block;
    return memos_->MemoLength(*block);
  }
  void MemoWrite(std::string_view, std::span<const std::uint8_t>) override {}

 private:
  // The field's first memo block; 0 for no memo.
  Result<std::uint32_t> Block(std::string_view field) {
    const auto block = xbase::ParseMemoReference(FieldBytes(table_, record_, field));
    if (!block) {
      return xbase::Damaged(xbase::kDamagedTable,
                            table_.path() + ": " + std::string(field) + " holds no memo reference");
    }
    if (*block != 0 && memos_ == nullptr) {
      return Status::Engine(xbase::kCannotOpen, ENOENT, "the memo file is missing", ENOENT);
    }
    return *block;
  }

  const xbase::DbfFile& table_;
  xbase::MemoFile* memos_;
  std::span<const std::uint8_t> record_;
};

// The first field of the kind's list that an old table must have and this one lacks.
std::string MissingField(const xbase::DbfFile& table, std::span<const db::TableField> fields) {
  for (const db::TableField& field : fields) {
    if (field.presence == db::FieldPresence::kRequired && table.FindField(field.spec.name) < 0) {
      return std::string(field.spec.name);
    }
  }
  return {};
}

}  // namespace

bool Findings::any_failure() const {
  return std::any_of(list_.begin(), list_.end(), [](const Finding& f) { return f.failure; });
}

std::vector<std::string> SharedNameLines(FileSystem& files,
                                         const config::Configuration& configuration) {
  std::vector<std::string> lines;
  std::vector<std::string> seen;  // the directories looked at, by their Linux names
  for (const std::string* directory :
       {&configuration.base_directory, &configuration.import_directory,
        &configuration.extract_directory}) {
    // The tables lie at the base directory and a backslash, so an empty one names a root.
    const std::string path = directory->empty() ? "\\" : *directory;
    const std::string native = files.NativePath(path);
    if (native.empty() || std::find(seen.begin(), seen.end(), native) != seen.end()) continue;
    seen.push_back(native);
    const std::string shown = ShownPath(files, path) + "/";
    for (const auto& names : db::NamesOfOneDosName(files, path)) {
      for (std::size_t i = 1; i < names.size(); ++i) {
        lines.push_back("two files are one DOS name: " + shown + EscapeControlBytes(names[0]) +
                        " and " + shown + EscapeControlBytes(names[i]) + "; remove or rename one");
      }
    }
  }
  return lines;
}

std::uint64_t FileSetBytes(FileSystem& files, const std::string& base_directory,
                           const std::string& base_name) {
  std::uint64_t bytes = 0;
  for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
    const auto opened =
        files.Open(db::TablePath(base_directory, base_name, extension), OpenMode::kReadOnly);
    if (!opened.ok()) continue;
    const Result<std::uint64_t> size = (*opened)->Size();
    if (size.ok()) bytes += *size;
  }
  return bytes;
}

std::vector<std::string> NamedMessageBases(FileSystem& files, const std::string& base_directory,
                                           Findings& findings) {
  const std::string path = db::TablePath(base_directory, kAreasTable, ".dbf");
  if (!db::FileExists(files, path)) {
    findings.Note("The areas table " + path +
                  " is missing: a run asks to create an empty one and converts no message base.");
    return {};
  }
  auto opened = xbase::DbfFile::Open(files, path, OpenMode::kReadOnly);
  if (!opened.ok()) {
    findings.Failure("The areas table cannot be read: " + xbase::HalcyonErrorLine(opened.status()));
    return {};
  }
  xbase::DbfFile& table = **opened;
  if (const auto refused = xbase::UncountedRecordsError(table)) {
    findings.Failure(xbase::HalcyonErrorLine(*refused) + ": a run stops there.");
    return {};
  }
  if (const auto missing = MissingField(table, db::kAreasFields); !missing.empty()) {
    findings.Failure("The areas table " + path + " has no field " + missing +
                     ": a run stops there.");
    return {};
  }
  std::vector<std::string> bases;
  std::vector<std::uint8_t> record(table.record_length());
  std::uint32_t kept = 0;
  for (std::uint32_t number = 1; number <= table.record_count(); ++number) {
    if (const auto read = table.Read(number, record); !read.ok()) {
      findings.Failure("The areas table cannot be read: " + xbase::HalcyonErrorLine(read));
      return {};
    }
    if (Deleted(record)) continue;
    ++kept;
    const std::string name = Cut(Trim(FieldBytes(table, record, "FILENAME")), kMaxName);
    if (name.empty()) continue;
    if (!db::NamesMessageBase(name)) {
      findings.Note("Area record " + std::to_string(number) + " names \"" + name +
                    "\", which is not a message base name: a run skips it.");
    } else if (!db::FileExists(files, db::TablePath(base_directory, name, ".dbf"))) {
      findings.Note("Area record " + std::to_string(number) + " names \"" + name +
                    "\", which is not in the base directory: a run skips it.");
    } else {
      bases.push_back(name);
    }
  }
  findings.Note("The areas table " + path + ": " + std::to_string(kept) +
                " record(s) to rebuild, naming " + std::to_string(bases.size()) +
                " message base(s) to convert.");
  return bases;
}

std::uint64_t SpaceNeeded(FileSystem& files, const std::string& base_directory,
                          const std::vector<std::string>& bases) {
  std::uint64_t bytes = FileSetBytes(files, base_directory, std::string(kAreasTable));
  std::vector<std::string> distinct = bases;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (const auto& base : distinct) bytes += FileSetBytes(files, base_directory, base);
  return bytes + bytes / 4 + kIndexAllowance;
}

std::optional<Status> FindObstacle(FileSystem& files, const std::string& base_directory,
                                   const std::vector<std::string>& bases) {
  const std::string probe = db::TablePath(base_directory, kTemporaryName, kProbeExtension);
  OpenedFile made = files.Create(probe);
  if (!made.ok()) {
    return xbase::FileFailure(xbase::kCannotCreate, made.status(),
                              base_directory.empty() ? "\\" : base_directory,
                              "no file can be made there");
  }
  made->reset();
  IgnoreResult(db::DeleteFile(files, probe), "a file of that name is made afresh next time");
  std::vector<std::string> tables = bases;
  tables.emplace_back(kAreasTable);
  for (const std::string& table : tables) {
    // Named as the engine names them in its errors.
    const std::string path = db::TablePath(base_directory, table, ".DBF");
    if (!db::FileExists(files, path)) continue;  // the areas table, created on request
    for (const std::string_view extension : {".DBF", ".CDX", ".FPT"}) {
      const std::string file = db::TablePath(base_directory, table, extension);
      if (!db::FileExists(files, file)) continue;
      Status writable = files.IsReadOnly(file) ? Status::OsError(EACCES, file) : Status::Ok();
      if (writable.ok()) writable = files.Open(file, OpenMode::kReadReplaceable).status();
      if (!writable.ok()) return xbase::FileFailure(xbase::kCannotOpen, writable, file);
    }
    auto opened = xbase::DbfFile::Open(files, path, OpenMode::kReadOnly);
    if (!opened.ok()) return opened.status();
    if (auto refused = xbase::UncountedRecordsError(**opened)) return refused;
    const std::string memo = db::TablePath(base_directory, table, ".FPT");
    if ((*opened)->HasMemoFields() && !db::FileExists(files, memo)) {
      return xbase::FileFailure(xbase::kCannotOpen, Status::OsError(ENOENT), memo);
    }
  }
  return std::nullopt;
}

std::uint64_t ReclaimableBytes(FileSystem& files, const std::string& base_directory) {
  if (db::FileExists(files, db::TableSwap(files, base_directory).JournalPath())) return 0;
  std::uint64_t bytes = FileSetBytes(files, base_directory, std::string(kTemporaryName));
  const auto index =
      files.Open(db::TablePath(base_directory, kWorkIndexName, ".cdx"), OpenMode::kReadOnly);
  if (index.ok()) {
    const Result<std::uint64_t> size = (*index)->Size();
    if (size.ok()) bytes += *size;
  }
  return bytes;
}

void SurveyMessageBase(FileSystem& files, const std::string& base_directory,
                       const std::string& base_name, MessageText& text, Findings& findings) {
  const std::string shown = base_name + ".DBF";
  auto opened = xbase::DbfFile::Open(files, db::TablePath(base_directory, base_name, ".dbf"),
                                     OpenMode::kReadOnly);
  if (!opened.ok()) {
    findings.Failure(shown + " cannot be read: " + xbase::HalcyonErrorLine(opened.status()));
    return;
  }
  xbase::DbfFile& table = **opened;
  if (const auto refused = xbase::UncountedRecordsError(table)) {
    findings.Failure(shown + ": " + xbase::HalcyonErrorLine(*refused) + ": a run stops there.");
    return;
  }
  if (const auto missing = MissingField(table, db::kMessageFields); !missing.empty()) {
    findings.Failure(shown + " has no field " + missing + ": a run stops there.");
    return;
  }
  std::unique_ptr<xbase::MemoFile> memos;
  const std::string memo_path = db::TablePath(base_directory, base_name, ".FPT");
  if (db::FileExists(files, memo_path)) {
    auto memo_file = xbase::MemoFile::Open(files, memo_path, OpenMode::kReadOnly);
    if (!memo_file.ok()) {
      findings.Failure(shown + ": " + xbase::HalcyonErrorLine(memo_file.status()));
      return;
    }
    memos = std::move(*memo_file);
  } else if (table.HasMemoFields()) {
    const Status missing =
        xbase::FileFailure(xbase::kCannotOpen, Status::OsError(ENOENT), memo_path);
    findings.Failure(shown + ": " + xbase::HalcyonErrorLine(missing) + ": a run stops there.");
    return;
  }
  RecordMemoPort port(table, memos.get());
  std::vector<std::string_view> memo_fields;  // those of the new structure that this base has
  for (const db::TableField& field : db::kMessageFields) {
    if (field.spec.type == 'M' && table.FindField(field.spec.name) >= 0) {
      memo_fields.push_back(field.spec.name);
    }
  }
  std::vector<std::uint8_t> record(table.record_length());
  std::uint32_t messages = 0;
  std::uint32_t unrepaired = 0;
  for (std::uint32_t number = 1; number <= table.record_count(); ++number) {
    if (const auto read = table.Read(number, record); !read.ok()) {
      findings.Failure(shown + " cannot be read: " + xbase::HalcyonErrorLine(read));
      return;
    }
    if (Deleted(record)) continue;
    ++messages;
    port.Use(record);
    for (const std::string_view field : memo_fields) {
      const Result<ExplodedMemo> load = text.ExplodeMemoIntoText(port, field);
      const std::string where =
          shown + " record " + std::to_string(number) + " " + std::string(field);
      if (!load.ok()) {
        findings.Note(where + ": the memo cannot be read (" +
                      xbase::HalcyonErrorLine(load.status()) + "); a run leaves it empty.");
        ++unrepaired;
      } else if (load->HasMemo() && !load->Clean()) {
        findings.Note(where + ": a run carries the memo over unrepaired (damaged or too long).");
        ++unrepaired;
      }
    }
  }
  findings.Note(
      shown + ": " + std::to_string(messages) + " message(s) to convert" +
      (unrepaired > 0 ? ", " + std::to_string(unrepaired) + " memo(s) not as usual." : "."));
}

}  // namespace dorva::convert
