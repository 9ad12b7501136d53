// Opens arbitrary bytes as a table and its memo file and walks every record, field and memo,
// then appends and writes a record. The input is the .dbf; whatever lies past the end its
// header gives (after the end mark) is the .fpt, or a bare memo header when nothing does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/xbase/work_areas.h"
#include "support/fake_clock.h"
#include "support/memory_file_system.h"

namespace {

using dorva::IgnoreResult;

constexpr std::string_view kAnyAnswer =
    "damaged input may fail any call: the target looks for crashes, not for answers";

std::size_t TableEnd(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return size;
  const std::uint64_t count =
      data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<std::uint64_t>(data[7]) << 24);
  const std::uint64_t end = (data[8] | (data[9] << 8)) + count * (data[10] | (data[11] << 8)) + 1;
  return end < size ? static_cast<std::size_t>(end) : size;
}

void Walk(dorva::xbase::WorkArea& area) {
  std::vector<std::uint8_t> memo(4096);
  int steps = 0;
  for (auto moved = area.GoTop(); moved.ok() && !area.Eof() && steps < 100000; ++steps) {
    for (const auto& field : area.table().fields()) {
      IgnoreResult(area.FieldGet(field.name), kAnyAnswer);
      if (field.type == 'M') {
        IgnoreResult(area.MemoLength(field.name), kAnyAnswer);
        IgnoreResult(area.MemoRead(field.name, memo), kAnyAnswer);
      }
    }
    moved = area.Skip(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dorva::MemoryFileSystem fs;
  const std::size_t table_end = TableEnd(data, size);
  fs.AddFile("T.DBF", std::string(reinterpret_cast<const char*>(data), table_end));
  std::string memo(reinterpret_cast<const char*>(data) + table_end, size - table_end);
  if (memo.empty()) {
    memo.assign(512, '\0');
    memo[3] = 8;
    memo[7] = 64;
  }
  fs.AddFile("T.FPT", memo);
  dorva::FakeClock clock({2026, 12, 22});
  dorva::xbase::WorkAreas areas(fs, clock);
  if (!areas.Use("T.DBF", "T", true).ok()) return 0;
  dorva::xbase::WorkArea& area = *areas.Current().value();
  Walk(area);
  area.BlankRecord();
  if (area.AppendRecord().ok()) {
    for (const auto& field : area.table().fields()) {
      if (field.type == 'M') {
        IgnoreResult(area.MemoWrite(field.name, std::vector<std::uint8_t>(70, 'x')), kAnyAnswer);
      }
      IgnoreResult(area.FieldPut(field.name, "12"), kAnyAnswer);
    }
    IgnoreResult(area.WriteRecord(), kAnyAnswer);
  }
  IgnoreResult(areas.CloseAll(true), kAnyAnswer);
  return 0;
}
