#include "platform/xbase/work_areas.h"

#include <algorithm>
#include <cerrno>

#include "platform/base/string_ops.h"
#include "platform/xbase/table_paths.h"

namespace dorva::xbase {

namespace {

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

}  // namespace

WorkAreas::WorkAreas(FileSystem& fs, Clock& clock) : fs_(fs), clock_(clock) {}

// A table still open here is closed as it stands.
WorkAreas::~WorkAreas() { IgnoreResult(CloseAll(false), "a failure has no one left to report to"); }

Status WorkAreas::CreateTable(std::string_view file, std::vector<Field> fields) {
  const std::string path = UpperCaseFileName(WithDefaultExtension(file, ".DBF"));
  if (fields.empty()) return Status::Engine(kCannotCreate, EINVAL, path, EINVAL);
  const bool has_memo = std::any_of(fields.begin(), fields.end(),
                                    [](const Field& f) { return f.type == 'M' || f.type == 'm'; });
  Status created = DbfFile::Create(fs_, path, std::move(fields), clock_.Today());
  if (!created.ok() || !has_memo) return created;
  return MemoFile::Create(fs_, SiblingPath(path, ".FPT"));
}

Status WorkAreas::Use(std::string_view file, std::string_view alias, bool new_area,
                            OpenMode mode) {
  if (file.empty() && !new_area) return Close(false);
  const std::string path = WithDefaultExtension(file, ".DBF");
  int number = current_;
  if (new_area) {
    number = 1;
    while (number <= kAreaCount && areas_[static_cast<std::size_t>(number)]) ++number;
    if (number > kAreaCount) return Status::Engine(kCannotOpen, EMFILE, path, EMFILE);
  } else {
    Status closed = CloseArea(number, false);
    if (!closed.ok()) return closed;
  }
  Result<std::unique_ptr<DbfFile>> table = DbfFile::Open(fs_, path, mode);
  if (!table.ok()) return table.status();
  std::unique_ptr<MemoFile> memo;
  if ((*table)->HasMemoFields()) {
    Result<std::unique_ptr<MemoFile>> opened =
        MemoFile::Open(fs_, SiblingPath(path, ".FPT"), mode);
    if (!opened.ok()) return opened.status();
    memo = std::move(*opened);
  }
  const std::string name = EngineUpperCase(Cut(alias.empty() ? BaseName(path) : alias, kMaxAlias));
  auto area =
      std::make_unique<WorkArea>(name, std::move(*table), std::move(memo), fs_, settings_, mode);
  Status top = area->GoTop();
  if (!top.ok()) return top;
  areas_[static_cast<std::size_t>(number)] = std::move(area);
  current_ = number;
  return Status::Ok();
}

Status WorkAreas::CloseArea(int number, bool sync) {
  std::unique_ptr<WorkArea>& area = areas_[static_cast<std::size_t>(number)];
  if (!area) return Status::Ok();
  Status flushed = area->Flush(sync, clock_.Today());
  if (flushed.ok() && sync) {
    if (Status synced = fs_.SyncDirectoryOf(area->table().path()); !synced.ok()) {
      flushed = FileFailure(kReadWriteFailed, synced, area->table().path());
    }
  }
  area.reset();
  return flushed;
}

Status WorkAreas::Close(bool sync) { return CloseArea(current_, sync); }

Status WorkAreas::CloseAll(bool sync) {
  Status first = Status::Ok();
  for (int number = 1; number <= kAreaCount; ++number) {
    Status closed = CloseArea(number, sync);
    if (first.ok() && !closed.ok()) first = closed;
  }
  return first;
}

void WorkAreas::CloseAllUnwritten() {
  for (auto& area : areas_) area.reset();
}

bool WorkAreas::Select(std::string_view alias) {
  for (int number = 1; number <= kAreaCount; ++number) {
    const auto& area = areas_[static_cast<std::size_t>(number)];
    if (area && area->alias() == alias) {
      current_ = number;
      return true;
    }
  }
  return false;
}

void WorkAreas::SelectArea(int number) {
  if (number >= 1 && number <= kAreaCount) current_ = number;
}

Result<WorkArea*> WorkAreas::Current() {
  WorkArea* area = areas_[static_cast<std::size_t>(current_)].get();
  if (!area) return Status::Engine(kAreaNotActive, 0, "Area not active");
  return area;
}

}  // namespace dorva::xbase
