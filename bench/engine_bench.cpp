// Table engine speed, each against a floor measured in the same run: IndexOn over 1,000,000
// records with a C(52) key against reading the table and copying out the keys; 200,000 message
// records appended and written with two tags kept current against writing the same table
// and memo bytes with buffered writes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/base/string_ops.h"
#include "platform/clock/clock.h"
#include "platform/files/posix_file_system.h"
#include "platform/xbase/work_areas.h"
#include "random_text.h"
#include "support/fake_clock.h"

namespace {

using dorva::xbase::Field;
using dorva::xbase::KeyEntry;
using dorva::xbase::WorkArea;
using dorva::xbase::WorkAreas;

const std::vector<Field> kMessageFields = {
    {"FROM", 'C', 25, 0}, {"ADDR", 'C', 35, 0},     {"SUBJ", 'C', 52, 0},
    {"DATE", 'D', 8, 0},  {"APDATE", 'D', 8, 0},    {"PROJECT", 'C', 12, 0},
    {"TEXT", 'M', 10, 0}, {"ATTACHME", 'M', 10, 0}, {"NEW", 'L', 1, 0}};
constexpr std::size_t kMemoLength = 300;

using dorva::IgnoreResult;
constexpr std::string_view kEarlierIndex = "the index of an earlier run may not be there";
constexpr std::string_view kScratchSetUp =
    "the scratch table is set up afresh; a failure shows in the timed calls that use it";
constexpr std::string_view kFittingValue = "each field of the table takes its value as given";
constexpr std::string_view kScratchTable = "the scratch table is made anew when next wanted";

std::string Scratch(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / "dorva-engine-bench";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr std::uint64_t kMillionTableSize = 97 + 1'000'000 * 59 + 1;

// A table of 1,000,000 records with SUBJ C(52), made once (and kept for the next run).
const std::string& MillionTable() {
  static const std::string path = [] {
    const std::string table = Scratch("BIG.DBF");
    std::error_code error;
    if (std::filesystem::file_size(table, error) == kMillionTableSize) return table;
    dorva::PosixFileSystem fs;
    dorva::FakeClock clock({2026, 12, 22});
    WorkAreas areas(fs, clock);
    IgnoreResult(areas.CreateTable(table, {{"SUBJ", 'C', 52, 0}, {"N", 'N', 6, 0}}), kScratchSetUp);
    IgnoreResult(areas.Use(table, "", true), kScratchSetUp);
    WorkArea& area = *areas.Current().value();
    std::mt19937 random(1);
    for (int n = 0; n < 1'000'000; ++n) {
      area.BlankRecord();
      IgnoreResult(area.FieldPut("SUBJ", RandomText(random, 52)), kFittingValue);
      IgnoreResult(area.AppendRecord(), kScratchSetUp);
    }
    IgnoreResult(areas.CloseAll(false), kScratchTable);
    return table;
  }();
  return path;
}

// What any build of the tag must do: read the table and copy out each record's key,
// upper-cased, with its record number.
void BM_ReadAndCopyKeysFloor(benchmark::State& state) {
  const std::string& table = MillionTable();
  constexpr std::size_t kRecord = 59, kKey = 52, kRow = kKey + 4;
  std::uint8_t upper[256];
  for (int b = 0; b < 256; ++b) upper[b] = dorva::EngineUpperCaseByte(static_cast<std::uint8_t>(b));
  for (auto _ : state) {
    std::FILE* in = std::fopen(table.c_str(), "rb");
    std::fseek(in, 97, SEEK_SET);
    std::vector<std::uint8_t> block(17'772 * kRecord);  // about 1 MiB of whole records
    std::vector<std::uint8_t> rows(1'000'000 * kRow);
    std::uint8_t* row = rows.data();
    std::uint32_t n = 0;
    for (std::size_t got; (got = std::fread(block.data(), kRecord, 17'772, in)) > 0;) {
      for (std::size_t r = 0; r < got; ++r, row += kRow) {
        const std::uint8_t* subject = block.data() + r * kRecord + 1;
        for (std::size_t i = 0; i < kKey; ++i) row[i] = upper[subject[i]];
        std::memcpy(row + kKey, &++n, 4);
      }
    }
    std::fclose(in);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ReadAndCopyKeysFloor)->Unit(benchmark::kMillisecond);

void BM_IndexOnMillion(benchmark::State& state) {
  const std::string& table = MillionTable();
  dorva::PosixFileSystem fs;
  dorva::FakeClock clock({2026, 12, 22});
  for (auto _ : state) {
    state.PauseTiming();
    // The last one is kept for bench/index_bench.sh.
    IgnoreResult(fs.Delete(Scratch("BIG.CDX")), kEarlierIndex);
    state.ResumeTiming();
    WorkAreas areas(fs, clock);
    IgnoreResult(areas.Use(table, "", true), kScratchSetUp);
    auto built = (areas.Current().value())->IndexOn(Scratch("BIG.CDX"), {"Subj", "UPPER(SUBJ)"});
    if (!built.ok()) state.SkipWithError(built.message().c_str());
    IgnoreResult(areas.CloseAll(false), kScratchTable);
  }
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_IndexOnMillion)->Unit(benchmark::kMillisecond);

struct MessageBytes {
  std::string record;  // deletion mark and fields, as the table stores them
  std::vector<std::uint8_t> memo;
};

MessageBytes Message(std::mt19937& random) {
  MessageBytes m;
  m.record.assign(162, ' ');
  std::size_t at = 1;
  for (std::size_t width : {25, 35, 52}) {
    const std::string text = RandomText(random, width);
    std::copy(text.begin(), text.end(), m.record.begin() + static_cast<std::ptrdiff_t>(at));
    at += width;
  }
  const std::string_view dates = "1996101520261222";
  std::copy(dates.begin(), dates.end(), m.record.begin() + static_cast<std::ptrdiff_t>(at));
  m.record.back() = 'T';
  m.memo.resize(kMemoLength);
  for (auto& b : m.memo) b = static_cast<std::uint8_t>(random());
  return m;
}

// The messages both benchmarks write, made before either is timed.
const std::vector<MessageBytes>& Messages() {
  static const std::vector<MessageBytes> messages = [] {
    std::mt19937 random(2);
    std::vector<MessageBytes> made;
    for (int n = 0; n < 200'000; ++n) made.push_back(Message(random));
    return made;
  }();
  return messages;
}

void BM_WriteSameBytesFloor(benchmark::State& state) {
  const std::vector<MessageBytes>& messages = Messages();
  for (auto _ : state) {
    std::FILE* table = std::fopen(Scratch("FLOOR.DBF").c_str(), "wb");
    std::FILE* memo = std::fopen(Scratch("FLOOR.FPT").c_str(), "wb");
    std::vector<char> header(321, 0), block_header(8, 0), padding(64, 0);
    std::fwrite(header.data(), 1, header.size(), table);
    std::fwrite(std::vector<char>(512, 0).data(), 1, 512, memo);
    for (const MessageBytes& m : messages) {
      std::fwrite(m.record.data(), 1, m.record.size(), table);
      std::fwrite(block_header.data(), 1, block_header.size(), memo);
      std::fwrite(m.memo.data(), 1, m.memo.size(), memo);
      std::fwrite(padding.data(), 1, (64 - (8 + m.memo.size()) % 64) % 64, memo);
    }
    std::fclose(table);
    std::fclose(memo);
  }
}
BENCHMARK(BM_WriteSameBytesFloor)->Unit(benchmark::kMillisecond);

// state.range(0): the number of tags kept (0 shows what the table and memo writing cost).
void BM_AppendMessages(benchmark::State& state) {
  const std::vector<MessageBytes>& messages = Messages();
  dorva::PosixFileSystem fs;
  dorva::FakeClock clock({2026, 12, 22});
  for (auto _ : state) {
    state.PauseTiming();
    IgnoreResult(fs.Delete(Scratch("MSG.CDX")), kEarlierIndex);
    WorkAreas areas(fs, clock);
    IgnoreResult(areas.CreateTable(Scratch("MSG"), kMessageFields), kScratchSetUp);
    IgnoreResult(areas.Use(Scratch("MSG.DBF"), "NEW", true), kScratchSetUp);
    WorkArea& area = *areas.Current().value();
    if (state.range(0) > 0) {
      IgnoreResult(area.IndexOn(Scratch("MSG.CDX"), {"Subj", "UPPER(SUBJ)"}), kScratchSetUp);
      IgnoreResult(area.IndexOn(Scratch("MSG.CDX"), {"From", "UPPER(FROM)"}), kScratchSetUp);
      IgnoreResult(area.SetOrder(2), kScratchSetUp);
    }
    state.ResumeTiming();
    for (const MessageBytes& m : messages) {
      area.BlankRecord();
      IgnoreResult(area.AppendRecord(), kScratchSetUp);
      IgnoreResult(area.FieldPut("FROM", m.record.substr(1, 25)), kFittingValue);
      IgnoreResult(area.FieldPut("ADDR", m.record.substr(26, 35)), kFittingValue);
      IgnoreResult(area.FieldPut("SUBJ", m.record.substr(61, 52)), kFittingValue);
      IgnoreResult(area.FieldPut("DATE", "19961015"), kFittingValue);
      IgnoreResult(area.FieldPut("APDATE", "20261222"), kFittingValue);
      IgnoreResult(area.FieldPut("NEW", "T"), kFittingValue);
      IgnoreResult(area.MemoWrite("TEXT", m.memo), kFittingValue);
      if (auto written = area.WriteRecord(); !written.ok()) {
        state.SkipWithError(written.message().c_str());
        break;
      }
    }
    IgnoreResult(areas.CloseAll(false), kScratchTable);
  }
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_AppendMessages)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
