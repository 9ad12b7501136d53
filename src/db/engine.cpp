#include "db/engine.h"

#include "platform/base/run_stop.h"

namespace dorva::db {

using xbase::HalcyonErrorLine;

Engine::Engine(FileSystem& fs, Clock& clock, ConsolePort& console)
    : console_(console), areas_(fs, clock) {}

void Engine::Report(const Status& error) {
  if (error.sub_code() == xbase::kWarningSubCode) {
    console_.Bell();
    console_.WriteLine("");
    console_.WriteLine(HalcyonErrorLine(error));
    console_.WaitKey();
    return;
  }
  error_reported_ = true;
  error_ = error;
  console_.WriteLine(HalcyonErrorLine(error));
  StopRun(kExitFileError);
}

void Engine::Warn(const Status& error) {
  Report(Status::Engine(error.code(), xbase::kWarningSubCode, error.message(), error.os_error()));
}

void Engine::Fail(const Status& error) {
  Report(error);
  StopRun(kExitFileError);  // reached only for a warning, which Report lets go on
}

void Engine::Check(const Status& status) {
  if (!status.ok()) Report(status);
}

xbase::WorkArea& Engine::Area() {
  Result<xbase::WorkArea*> area = areas_.Current();
  if (!area.ok()) Fail(area.status());
  return **area;
}

void Engine::CreateTable(std::string_view file, TableLayout layout) {
  if (layout.empty()) return;
  std::vector<xbase::Field> fields;
  for (const FieldSpec& spec : layout) {
    fields.push_back({std::string(spec.name), spec.type, spec.length, spec.decimals});
  }
  Check(areas_.CreateTable(file, std::move(fields)));
}

void Engine::Use(std::string_view file, std::string_view alias, OpenMode mode) {
  Check(areas_.Use(file, alias, true, mode));
  // Records past the header's count would not be copied: rather than lose them, the table
  // is refused until its count is mended.
  if (const auto refused = xbase::UncountedRecordsError(Area().table())) Report(*refused);
}

void Engine::CloseTable(Sync sync) { Check(areas_.Close(sync == Sync::kToStorage)); }

Status Engine::CloseAll(Sync sync) {
  Status closed = areas_.CloseAll(sync == Sync::kToStorage);
  if (closed.ok()) return closed;
  // After an error has ended the run, a table that then fails to close is part of the same
  // fault: the operator sees the first line only.
  if (!error_reported_) console_.WriteLine(HalcyonErrorLine(closed));
  error_reported_ = true;
  return closed;
}

bool Engine::Select(std::string_view alias) { return areas_.Select(alias); }
void Engine::SelectArea(int number) { areas_.SelectArea(number); }
int Engine::CurrentArea() const { return areas_.CurrentArea(); }

void Engine::GoTop() { Check(Area().GoTop()); }
void Engine::Skip(int count) { Check(Area().Skip(count)); }
bool Engine::Eof() { return Area().Eof(); }
void Engine::GoTo(std::uint32_t record_number) { Check(Area().GoTo(record_number)); }
std::uint32_t Engine::RecordNumber() { return Area().RecordNumber(); }
void Engine::SetDeleted(bool on) { areas_.SetDeleted(on); }
void Engine::BlankRecord() { Area().BlankRecord(); }
void Engine::AppendRecord() { Check(Area().AppendRecord()); }
void Engine::WriteRecord() { Check(Area().WriteRecord()); }

std::string Engine::FieldGet(std::string_view name) {
  Result<std::string> value = Area().FieldGet(name);
  if (!value.ok()) Fail(value.status());
  return std::move(value).value();
}

void Engine::FieldPut(std::string_view name, std::string_view text) {
  Check(Area().FieldPut(name, text));
}

bool Engine::FieldExists(std::string_view name) { return Area().FieldExists(name); }

Result<std::size_t> Engine::TryMemoRead(std::string_view field, std::span<std::uint8_t> buffer) {
  return Area().MemoRead(field, buffer);
}

Result<std::uint32_t> Engine::TryMemoLength(std::string_view field) {
  Result<xbase::WorkArea*> area = areas_.Current();
  if (!area.ok()) return area.status();
  return (*area)->MemoLength(field);
}

void Engine::MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) {
  Check(Area().MemoWrite(field, bytes));
}

void Engine::IndexOn(std::string_view index_file, const TagSpec& tag) {
  Check(Area().IndexOn(index_file, tag));
}

void Engine::SetIndex(std::string_view index_file, std::string_view tag) {
  Check(Area().SetIndex(index_file, tag));
}

void Engine::SetOrder(std::int16_t tag_number) { Check(Area().SetOrder(tag_number)); }

Date Engine::Today() { return areas_.Today(); }

std::string Engine::DateToText(Date date) {
  if (date.year == 0) return std::string(8, ' ');
  std::string text(8, '0');
  // The digits of `value`, zero-padded, ending before `end`.
  auto put = [&text](std::size_t end, int value) {
    for (std::size_t at = end; value > 0; value /= 10)
      text[--at] = static_cast<char>('0' + value % 10);
  };
  put(4, date.year % 10000);
  put(6, date.month % 100);
  put(8, date.day % 100);
  return text;
}

}  // namespace dorva::db
