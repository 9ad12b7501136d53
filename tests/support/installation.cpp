#include "support/installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "convert/installation_steps.h"
#include "convert/dry_run.h"
#include "convert/run.h"
#include "convert/run_log.h"
#include "db/engine.h"
#include "platform/console/speaker.h"
#include "platform/files/append_file.h"
#include "platform/xbase/work_areas.h"
#include "support/fake_clock.h"
#include "support/scripted_keyboard.h"
#include "text/memo_blocks.h"
#include "text/message_text.h"

namespace dorva::convert::testing {

namespace {

const char* const kNoEnvironment[] = {nullptr};

// Plain output as the converter's users see it: whole lines, dialogs before an open line.
class PlainLines final : public ui::ScreenObserver {
 public:
  std::vector<std::string> lines;
  void OnConsoleText(std::string_view text) override { open_ += text; }
  void OnConsoleLineEnd() override {
    lines.push_back(open_);
    open_.clear();
  }
  void OnDialogLine(std::string_view line) override { lines.emplace_back(line); }
  void OnScreenChanged() override {}
  void Finish() {
    if (!open_.empty()) OnConsoleLineEnd();
  }

 private:
  std::string open_;
};

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

bool RunResult::Has(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool RunResult::HasLines(const std::vector<std::string>& consecutive) const {
  return std::search(lines.begin(), lines.end(), consecutive.begin(), consecutive.end()) !=
         lines.end();
}

Installation::Installation() { WriteReaderIni({"BASEDIR=BASE", "IMPORTDIR=INBOUND",
                                               "EXTRACTDIR=OUTBOUND", "LASTUPDATE=DORVA95"});
  EXPECT_TRUE(disk_.MakeDirectory("/BASE").ok());
  EXPECT_TRUE(disk_.MakeDirectory("/INBOUND").ok());
  EXPECT_TRUE(disk_.MakeDirectory("/OUTBOUND").ok());
}

void Installation::WriteReaderIni(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  disk_.AddFile("/READER.INI", text);
}

void Installation::LoadSample() {
  // Read once; the crash tests load it thousands of times. A null content is a directory.
  static const auto sample = [] {
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    const std::filesystem::path root =
        std::filesystem::path(DORVA_FIXTURES_DIR) / "install-sample/install";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string name = "/" + std::filesystem::relative(entry.path(), root).string();
      if (entry.is_directory()) {
        entries.emplace_back(name, std::nullopt);
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        entries.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
      }
    }
    return entries;
  }();
  for (const auto& [name, contents] : sample) {
    if (contents) {
      disk_.AddFile(name, *contents);
    } else {
      IgnoreResult(disk_.MakeDirectory(name), "the work directories may be there already");
    }
  }
}

void Installation::AddTable(const std::string& name, const std::vector<xbase::Field>& fields,
                            const std::vector<std::map<std::string, std::string>>& records,
                            const std::vector<std::uint32_t>& deleted) {
  DosFileSystem files(disk_, kNoEnvironment);
  FakeClock clock(Date{1996, 8, 14});
  xbase::WorkAreas areas(files, clock);
  const std::string path = "BASE\\" + name;
  ASSERT_TRUE(areas.CreateTable(path, fields).ok());
  ASSERT_TRUE(areas.Use(path, "OLD", true).ok());
  xbase::WorkArea* area = areas.Current().value();
  for (const auto& record : records) {
    area->BlankRecord();
    for (const auto& [field, value] : record) {
      const auto& f = area->table().fields()[static_cast<std::size_t>(area->table().FindField(field))];
      if (f.type == 'M') {
        ASSERT_TRUE(area->MemoWrite(field, Bytes(value)).ok()) << field;
      } else {
        ASSERT_TRUE(area->FieldPut(field, value).ok()) << field;
      }
    }
    ASSERT_TRUE(area->AppendRecord().ok());
  }
  const std::size_t header = area->table().header_length();
  const std::size_t length = area->table().record_length();
  ASSERT_TRUE(areas.CloseAll(true).ok());
  if (deleted.empty()) return;
  std::string dbf = disk_.Contents("/BASE/" + name + ".DBF");
  for (std::uint32_t record : deleted) dbf[header + (record - 1) * length] = '*';
  disk_.AddFile("/BASE/" + name + ".DBF", dbf);
}

RunResult Installation::Convert(const std::vector<console::Key>& keys, FileSystem* disk) {
  FileSystem& base = disk != nullptr ? *disk : disk_;
  DosFileSystem files(base, kNoEnvironment);
  ui::Screen screen;
  PlainLines lines;
  screen.SetObserver(&lines);
  console::ScriptedKeyboard keyboard;
  for (const auto key : keys) keyboard.Add(key);
  console::CountingSpeaker speaker;
  ui::Console console{screen, keyboard, speaker};
  FakeClock clock(kConversionDay);
  ScreenConsolePort port(console);
  RunResult result;
  std::optional<AppendFile> log_file;
  if (!log_path_.empty()) {
    Result<AppendFile> opened = AppendFile::Open(base, log_path_);
    if (opened.ok()) log_file.emplace(std::move(*opened));
    result.log = opened.status();
  }
  {
    std::optional<RunLog> log;
    if (log_file) log.emplace(screen, *log_file, [] { return std::string("STAMP"); });
    db::Engine engine(files, clock, port);
    if (key_memory_) engine.areas().SetKeyMemory(*key_memory_);
    const auto text = MessageText::Create();
    ConverterSteps steps(files, console, engine, *text, {}, jobs_);
    result.status = RunConverter(screen, steps, {});
    if (log) {
      log->End(result.status);
      result.log = log->status();
    }
  }
  lines.Finish();
  result.lines = lines.lines;
  for (int row = 1; row <= ui::kRows; ++row) {
    std::string text;
    for (int column = 1; column <= ui::kColumns; ++column) {
      text.push_back(static_cast<char>(screen.cell(column, row).character));
    }
    result.screen.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return result;
}

RunResult Installation::Check(FileSystem* disk) {
  FileSystem& base = disk != nullptr ? *disk : disk_;
  DosFileSystem files(base, kNoEnvironment);
  ui::Screen screen;
  PlainLines lines;
  screen.SetObserver(&lines);
  RunResult result;
  const auto text = MessageText::Create();
  result.status = RunDryRun(files, screen, *text);
  lines.Finish();
  result.lines = lines.lines;
  return result;
}

Snapshot Installation::BaseDirectory() {
  Snapshot snapshot;
  for (const auto& name : disk_.ListDirectory("/BASE")) snapshot[name] = disk_.Contents("/BASE/" + name);
  return snapshot;
}

std::string Implode(const std::string& text) {
  auto work = codec::ReserveCodecWorkArea();
  std::vector<std::uint8_t> out(codec::MaxBinaryImplodeSize(text.size()));
  const auto n = ImplodeBlock(Bytes(text), out, *work);
  return std::string(out.begin(), out.begin() + n);
}

std::string Explode(const std::string& stream) {
  auto work = codec::ReserveCodecWorkArea();
  std::vector<std::uint8_t> out(1 << 20);
  const ExplodedBlock block = ExplodeBlock(Bytes(stream), out, *work);
  if (block.end != codec::ExplodeEnd::kEndCode || block.cut) return {};
  return std::string(out.begin(), out.begin() + block.length);
}

std::vector<std::map<std::string, std::string>> ReadTable(MemoryFileSystem& disk,
                                                           const std::string& path) {
  DosFileSystem files(disk, kNoEnvironment);
  FakeClock clock(kConversionDay);
  xbase::WorkAreas areas(files, clock);
  std::vector<std::map<std::string, std::string>> records;
  if (!areas.Use(path, "READ", true, OpenMode::kReadOnly).ok()) return records;
  xbase::WorkArea* area = areas.Current().value();
  for (std::uint32_t n = 1; n <= area->table().record_count(); ++n) {
    if (!area->GoTo(n).ok()) return records;
    std::map<std::string, std::string> record;
    if (area->Deleted()) record["*"] = "deleted";
    for (const auto& field : area->table().fields()) {
      if (field.type != 'M') {
        record[field.name] = area->FieldGet(field.name).value();
        continue;
      }
      std::vector<std::uint8_t> bytes(area->MemoLength(field.name).value());
      const auto read = area->MemoRead(field.name, bytes);
      record[field.name] = read.ok() ? std::string(bytes.begin(), bytes.begin() + read.value()) : "?";
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace dorva::convert::testing
