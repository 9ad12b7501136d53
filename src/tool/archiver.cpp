#include "tool/archiver.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/clock/clock.h"
#include "platform/xbase/table_paths.h"
#include "tool/error_line.h"
#include "tool/row_pipeline.h"
#include "tool/table_support.h"

namespace dorva::tool {

namespace {

constexpr std::string_view kAreasTableName = "DORVA";
constexpr std::string_view kRepairedMemo = "TEXT";

TypedValue Text(std::string text) { return {ValueKind::kText, std::move(text)}; }
TypedValue Cp866Text(std::string_view cp866) {
  TypedValue value{ValueKind::kText, {}};
  AppendCp866AsUtf8(value.text, cp866);
  return value;
}
// A setting of READER.INI: null when it is not set.
TypedValue Setting(std::string_view cp866) {
  return cp866.empty() ? TypedValue{} : Cp866Text(cp866);
}
TypedValue Number(std::uint64_t n) { return {ValueKind::kNumber, std::to_string(n)}; }

// The files of a table set: the table, its index and its memo file.
std::vector<std::string> TableFiles(FileSystem& fs, const std::string& table) {
  return {table, StructuralIndexPath(fs, table), SiblingFilePath(fs, table, ".FPT"),
          SiblingFilePath(fs, table, ".DBT")};
}

}  // namespace

int Archiver::Fail(const Status& failure) {
  progress_.Clear();
  // A file names itself; the database's own words name the archive they concern.
  const bool names_file = failure.kind() == StatusKind::kOsError && !failure.path().empty();
  ShowError("archive", names_file ? failure : Status::Fault(sink_.Name(), ErrorText(failure)));
  return kToolFileError;
}

void Archiver::Show(const Status& warning) {
  progress_.Warn("dorva-tool archive: " + ErrorText(warning) + "\n");
}

void Archiver::Warn(const Status& warning) {
  Show(warning);
  ++warnings_;
}

Status Archiver::AddSource() {
  const config::Configuration& c = configuration_;
  const std::vector<TypedValue> own = {
      Text(installation_.directory()),
      Setting(c.base_directory),
      Setting(c.import_directory),
      Setting(c.extract_directory),
      {ValueKind::kNumber, std::to_string(c.area_order)},
      {ValueKind::kNumber, std::to_string(c.message_order)},
      Setting(c.version_marker),
      Text(LocalTimeStamp()),
      Text("dorva-tool " DORVA_VERSION),
  };
  ArchiveRow row;
  for (const TypedValue& value : own) {
    row.push_back(value.kind == ValueKind::kNull ? nullptr : &value);
  }
  return sink_.Add(SourceTable(), row).status();
}

Status Archiver::AddAreas(TableRows& rows) {
  RowFiller filler(AreasTable(), rows.columns(), rows.table());
  std::vector<std::string> problems;
  for (const AreaRecord& area : areas_) {
    const TypedValue own[] = {Number(area.record_number),
                              area.base.empty() ? TypedValue{} : Cp866Text(area.base)};
    problems.clear();
    const ArchiveRow& row = filler.Fill(area.values, own, problems);
    for (const std::string& problem : problems) {
      Warn(Status::Fault(rows.table().path(),
                         "record " + std::to_string(area.record_number) + " " + problem));
    }
    if (Result<int> added = sink_.Add(AreasTable(), row); !added.ok()) return added.status();
  }
  return {};
}

void Archiver::AddMessage(BaseRows& base, const std::vector<TypedValue>& typed,
                          std::uint32_t record) {
  if (!failure_.ok()) return;
  const TypedValue own[] = {Number(messages_ + base.added + 1), base.area, Number(record)};
  base.problems.clear();
  const ArchiveRow& row = base.filler.Fill(typed, own, base.problems);
  const auto where = [&] { return "record " + std::to_string(record); };
  for (const std::string& problem : base.problems) {
    Warn(Status::Fault(base.path, where() + " " + problem));
  }
  const Result<int> nuls = sink_.Add(MessagesTable(), row);
  failure_ = nuls.status();
  if (nuls.ok() && *nuls > 0) {
    Warn(Status::Fault(base.path, where() + ": a NUL character in a text is written as U+2400 "
                                            "(PostgreSQL texts cannot hold NUL)"));
  }
  ++base.added;
  static const std::size_t kTexts[] = {ColumnIndex(MessagesTable(), "text"),
                                       ColumnIndex(MessagesTable(), "attachment")};
  for (std::size_t column : kTexts) {
    if (row[column]) base.text_bytes += row[column]->text.size();
  }
  progress_.Message(text_bytes_ + base.text_bytes);
}

void Archiver::AddBase(const NamedBase& base, std::size_t place, std::size_t count) {
  const std::string name = Cp866Text(base.name).text;
  if (!base.plain || !base.exists) {
    // A deleted area's base is archived when it is still there, and missed by no one when not.
    if (base.live) {
      Warn(base.plain ? Status::Fault(base.path, "named in the areas table, but not there")
                      : Status::Fault({}, "the areas table names \"" + name +
                                              "\", which is no message base name"));
    }
    return;
  }
  RowOptions options;
  options.deleted = true;
  options.repaired_memo = kRepairedMemo;
  options.utf8_memos = true;  // on the threads that type the rows, not on the writer's
  Result<std::unique_ptr<TableRows>> opened = TableRows::Open(fs_, "archive", base.path, options);
  if (!opened.ok()) {
    Warn(opened.status());
    return;
  }
  TableRows* rows = opened->get();
  if (failure_ = sink_.BeginGroup(); !failure_.ok()) return;
  progress_.Base(place, count, name, rows->table().record_count());
  BaseRows added{RowFiller(MessagesTable(), rows->columns(), rows->table()), rows->table().path(),
                 Text(name)};
  // The typers' warnings are counted with the base's faults.
  const PipeSettings settings{jobs_, [this](const Status& warning) { Show(warning); }};
  const Status piped = PipeRows(
      *rows,
      [&](const std::vector<TypedValue>& typed, std::uint32_t record) {
        AddMessage(added, typed, record);
      },
      settings);
  if (!piped.ok()) Warn(piped);
  // A base that could not be read to its end is taken back whole.
  const bool whole = piped.ok() && !rows->failed();
  if (failure_.ok()) failure_ = sink_.EndGroup(whole);
  warnings_ += rows->faults() + rows->table_faults() + (rows->failed() ? 1 : 0);
  if (whole) {
    messages_ += added.added;
    text_bytes_ += added.text_bytes;
  }
}

bool Archiver::OutputIsRead(const std::string& output) const {
  std::error_code ignored;
  for (const std::string& file : files_read_) {
    if (std::filesystem::equivalent(output, file, ignored)) return true;
  }
  return false;
}

int Archiver::Run(const std::string& output) {
  Result<config::Configuration> read = installation_.ReadConfiguration();
  if (!read.ok()) return tool::Fail("archive", read.status());
  configuration_ = std::move(*read);
  files_read_.push_back(installation_.ConfigurationPath());
  const InstallationReader::Table areas_table =
      installation_.FindTable(configuration_, kAreasTableName);
  if (!areas_table.exists) {
    ShowError(
        "archive",
        Status::OsError(ENOENT, areas_table.path, "the installation's areas table is not there"),
        areas_table.hint.empty() ? "" : areas_table.hint + "\n");
    return kToolFileError;
  }
  RowOptions options;
  options.deleted = true;
  Result<std::unique_ptr<TableRows>> areas =
      TableRows::Open(fs_, "archive", areas_table.path, options);
  if (!areas.ok()) return tool::Fail("archive", areas.status());
  areas_ = ReadAreaRecords(**areas);
  if ((*areas)->failed()) return kToolFileError;
  const std::vector<NamedBase> bases = NamedBases(installation_, configuration_, areas_);
  for (const std::string& file : TableFiles(fs_, areas_table.path)) files_read_.push_back(file);
  for (const NamedBase& base : bases) {
    if (!base.exists) continue;
    for (const std::string& file : TableFiles(fs_, base.path)) files_read_.push_back(file);
  }
  if (!output.empty() && OutputIsRead(output)) {
    return tool::Fail("archive", Status::Fault(output, "is one of the installation's own files"));
  }
  if (Status begun = sink_.Begin(); !begun.ok()) return Fail(begun);
  if (Status added = AddSource(); !added.ok()) return Fail(added);
  if (Status added = AddAreas(**areas); !added.ok()) return Fail(added);
  warnings_ += (*areas)->faults() + (*areas)->table_faults();
  for (std::size_t i = 0; i < bases.size() && failure_.ok(); ++i) {
    AddBase(bases[i], i + 1, bases.size());
  }
  if (!failure_.ok()) return Fail(failure_);
  if (Status finished = sink_.Finish(); !finished.ok()) return Fail(finished);
  progress_.Clear();
  std::printf("archived %zu areas and %llu messages (%llu bytes of text) of %s into %s\n",
              areas_.size(), static_cast<unsigned long long>(messages_),
              static_cast<unsigned long long>(text_bytes_), installation_.directory().c_str(),
              sink_.Name().c_str());
  if (warnings_ == 0) return kToolOk;
  return tool::Fail("archive", Status::Fault({}, std::to_string(warnings_) +
                                                     (warnings_ == 1 ? " warning" : " warnings") +
                                                     ", see above"));
}

}  // namespace dorva::tool
