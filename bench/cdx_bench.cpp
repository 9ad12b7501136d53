// Compound index speed: a bulk build of 1,000,000 keys against the floor of copying and
// sorting them, and a message base's two tags kept current over 200,000 appends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "platform/xbase/cdx_key_list.h"
#include "platform/xbase/compound_index.h"
#include "support/memory_file_system.h"

namespace {

using dorva::xbase::CompoundIndex;
using dorva::xbase::KeyEntry;
using dorva::xbase::KeyType;
using dorva::xbase::TagInfo;

constexpr std::string_view kFreshIndex = "a fresh index in memory takes these tags and keys";

std::vector<KeyEntry> RandomKeys(std::size_t count, int width, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<KeyEntry> keys;
  keys.reserve(count);
  for (std::size_t r = 1; r <= count; ++r) {
    std::string key(static_cast<std::size_t>(width), ' ');
    const int length = 4 + static_cast<int>(random() % static_cast<unsigned>(width - 4));
    for (int i = 0; i < length; ++i) {
      key[static_cast<std::size_t>(i)] = random() % 6 == 0 ? ' ' : static_cast<char>('A' + random() % 26);
    }
    keys.push_back({key, static_cast<std::uint32_t>(r)});
  }
  return keys;
}

const std::vector<KeyEntry>& MillionKeys() {
  static const std::vector<KeyEntry> keys = RandomKeys(1'000'000, 52, 1);
  return keys;
}

TagInfo Tag(const char* name, int width) {
  return {name, std::string("UPPER(") + name + ")", "", width, KeyType::kCharacter, false, false};
}

void BM_CopyAndSortFloor(benchmark::State& state) {
  const std::vector<KeyEntry>& source = MillionKeys();  // generated outside the timing
  for (auto _ : state) {
    std::vector<KeyEntry> keys = source;
    std::sort(keys.begin(), keys.end(), dorva::xbase::cdx::EntryLess);
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_CopyAndSortFloor)->Unit(benchmark::kMillisecond);

void BM_BuildTagMillion(benchmark::State& state) {
  const std::vector<KeyEntry>& source = MillionKeys();
  for (auto _ : state) {
    dorva::MemoryFileSystem fs;
    auto index = std::move(CompoundIndex::Create(fs, "BIG.CDX").value());
    dorva::IgnoreResult(index->BuildTag(Tag("BIG", 52), source), kFreshIndex);
    dorva::IgnoreResult(index->Flush(false), kFreshIndex);
  }
}
BENCHMARK(BM_BuildTagMillion)->Unit(benchmark::kMillisecond);

void BM_InsertTwoTags(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<KeyEntry> subjects = RandomKeys(count, 52, 2);
  const std::vector<KeyEntry> senders = RandomKeys(count, 25, 3);
  for (auto _ : state) {
    dorva::MemoryFileSystem fs;
    auto index = std::move(CompoundIndex::Create(fs, "MSG.CDX").value());
    dorva::IgnoreResult(index->BuildTag(Tag("SUBJ", 52), {}), kFreshIndex);
    dorva::IgnoreResult(index->BuildTag(Tag("FROM", 25), {}), kFreshIndex);
    for (std::size_t i = 0; i < count; ++i) {
      dorva::IgnoreResult(index->Insert("SUBJ", subjects[i]), kFreshIndex);
      dorva::IgnoreResult(index->Insert("FROM", senders[i]), kFreshIndex);
    }
    dorva::IgnoreResult(index->Flush(false), kFreshIndex);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertTwoTags)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
