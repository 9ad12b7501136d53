// The two repair passes over a full block of 65,523 bytes made only of what they change (soft
// breaks, 8D 0A; brace marks, 7B FE), in the form this processor gets and in the portable
// form, beside two memchr passes over the same bytes: one for a byte they do not hold, and one
// that stops at every line feed in turn, as a search for line ends must.
//
// Removing every soft break leaves the block's bytes as they were (only the length goes to
// 0), so each soft-break run only sets the length back, and the block is checked afterwards.
// Each brace-mark run first restores the text ("Restore" alone measures that), so that pass's
// own time is its figure minus Restore's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "text/text_repair.h"
#include "text/text_repair_paths.h"

namespace dorva {
namespace {

std::vector<std::uint8_t> Pattern(std::uint8_t first, std::uint8_t second) {
  std::vector<std::uint8_t> text(kTextBlockSize);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i % 2 == 0 ? first : second;
  return text;
}

const std::vector<std::uint8_t> kSoftBreaks = Pattern(0x8D, 0x0A);
const std::vector<std::uint8_t> kBraceMarks = Pattern(0x7B, 0xFE);

using Pass = void (*)(TextBuffer&);

void SoftBreaks(benchmark::State& state, Pass pass) {
  std::vector<std::uint8_t> block = kSoftBreaks;
  for (auto _ : state) {
    TextBuffer text{block, static_cast<std::uint16_t>(block.size()), false};
    pass(text);
    benchmark::DoNotOptimize(text.length);
    benchmark::ClobberMemory();
  }
  if (block != kSoftBreaks) state.SkipWithError("the pass left other bytes in the block");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void Run(benchmark::State& state, const std::vector<std::uint8_t>& original, Pass pass) {
  std::vector<std::uint8_t> block(kTextBlockSize);
  for (auto _ : state) {
    std::memcpy(block.data(), original.data(), original.size());
    TextBuffer text{block, static_cast<std::uint16_t>(original.size()), false};
    if (pass != nullptr) pass(text);
    benchmark::DoNotOptimize(text.length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}

void Restore(benchmark::State& state) { Run(state, kBraceMarks, nullptr); }
void BraceMarks(benchmark::State& state, Pass pass) { Run(state, kBraceMarks, pass); }

void MemchrPass(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(kSoftBreaks.data(), 0x00, kSoftBreaks.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSoftBreaks.size()));
}

void MemchrLines(benchmark::State& state) {
  const std::uint8_t* const end = kSoftBreaks.data() + kSoftBreaks.size();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (const std::uint8_t* p = kSoftBreaks.data(); p < end; ++lines) {
      const void* found = std::memchr(p, 0x0A, static_cast<std::size_t>(end - p));
      if (found == nullptr) break;
      p = static_cast<const std::uint8_t*>(found) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSoftBreaks.size()));
}

BENCHMARK_CAPTURE(SoftBreaks, chosen, RemoveSoftBreaks);
BENCHMARK_CAPTURE(SoftBreaks, portable, repair_paths::RemoveSoftBreaksPortable);
BENCHMARK(Restore);
BENCHMARK_CAPTURE(BraceMarks, chosen, RewriteBraceMarks);
BENCHMARK_CAPTURE(BraceMarks, portable, repair_paths::RewriteBraceMarksPortable);
BENCHMARK(MemchrPass);
BENCHMARK(MemchrLines);

}  // namespace
}  // namespace dorva

BENCHMARK_MAIN();
