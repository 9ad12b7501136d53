// The repair passes with AVX2, for the processors that have it. The soft-break pass looks
// at 64 bytes at a time through bit masks of their line feeds and 8D bytes: a block without
// a line feed is kept whole, and one whose removals are only adjacent 8D 0A pairs that touch
// no byte kept before it is compacted through a shuffle table, eight bytes at a time (or
// skipped, when nothing in it stays). Any other block (a pair nested in a pair, a line feed
// that takes away a byte kept before the block) goes through the byte-at-a-time pass. The
// brace-mark pass decides every position of 32 at once from the bytes around it.
#include "text/text_repair_paths.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>

namespace dorva::repair_paths {
namespace {

// For each mask of the bytes kept in a group of eight, the shuffle that packs them to the
// front.
constexpr std::array<std::array<std::uint8_t, 8>, 256> CompactShuffles() {
  std::array<std::array<std::uint8_t, 8>, 256> shuffles{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::size_t kept = 0;
    for (std::uint8_t i = 0; i < 8; ++i) {
      if ((mask >> i) & 1) shuffles[mask][kept++] = i;
    }
  }
  return shuffles;
}

alignas(16) constexpr auto kCompactShuffles = CompactShuffles();

[[gnu::target("avx2")]] inline __m256i Load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline std::uint64_t ByteMask(__m256i low, __m256i high,
                                                      std::uint8_t byte) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
  const auto low_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  const auto high_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return low_bits | std::uint64_t{high_bits} << 32;
}

// Copies the bytes of bytes[read, read + 64) whose bits are set in `keep` down to `kept`;
// returns the new `kept`. Each group is read before anything is stored over it.
[[gnu::target("avx2,popcnt")]] std::size_t Compact(std::uint8_t* bytes, std::size_t kept,
                                                   std::size_t read, std::uint64_t keep) {
  for (int group = 0; group < 8; ++group) {
    const auto mask = static_cast<std::uint8_t>(keep >> (8 * group));
    const __m128i eight =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + read + 8 * group));
    const __m128i shuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactShuffles[mask].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + kept), _mm_shuffle_epi8(eight, shuffle));
    kept += static_cast<std::size_t>(_mm_popcnt_u32(mask));
  }
  return kept;
}

}  // namespace

bool WideFormAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  return available;
}

[[gnu::target("avx2,popcnt")]] void RemoveSoftBreaksWide(TextBuffer& text) {
  std::uint8_t* bytes = text.block.data();
  const std::size_t length = text.length;
  const __m256i pairs = _mm256_set1_epi16(static_cast<short>(kLineFeed << 8 | kSoftBreak));
  std::size_t kept = 0;
  std::size_t read = 0;
  while (length - read >= 64) {
    const __m256i low = Load(bytes + read);
    const __m256i high = Load(bytes + read + 32);
    const __m256i differences =
        _mm256_or_si256(_mm256_xor_si256(low, pairs), _mm256_xor_si256(high, pairs));
    if (_mm256_testz_si256(differences, differences) != 0) {
      // Nothing but whole pairs: none of it stays, whatever was kept before.
      text.changed = true;
      read += 64;
      continue;
    }
    const std::uint64_t line_feeds = ByteMask(low, high, kLineFeed);
    if (line_feeds == 0) {
      // `kept` is never past `read`, so the block lands on bytes already read.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + kept), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + kept + 32), high);
      kept += 64;
      read += 64;
      continue;
    }
    if ((line_feeds & 1) != 0 && kept > 0 && bytes[kept - 1] == kSoftBreak) {
      // The block opens with the line feed of a pair begun before it: that one byte alone,
      // and the next block starts behind it.
      --kept;
      text.changed = true;
      ++read;
      continue;
    }
    const std::uint64_t pair_starts = ByteMask(low, high, kSoftBreak) & (line_feeds >> 1);
    const std::uint64_t removed = pair_starts | pair_starts << 1;
    // A line feed left standing after a removed pair takes away the 8D before that pair.
    if ((line_feeds & ~removed & removed << 1) != 0) {
      kept = KeepSoftBreakRange(bytes, kept, read, read + 64, text.changed);
    } else {
      if (removed != 0) text.changed = true;
      kept = Compact(bytes, kept, read, ~removed);
    }
    read += 64;
  }
  kept = KeepSoftBreakRange(bytes, kept, read, length, text.changed);
  text.length = static_cast<std::uint16_t>(kept);
}

// A position becomes 3E where it holds the FE of an opening mark (7B before it), and FE
// where it holds the 3E of a closing mark (FE before it, not itself after 7B, and 7D after
// it). Bytes an earlier block rewrote may be read again here, but neither rewrite can make or
// unmake a mark: 7B is never written, a 3E written over an FE sat after 7B (so was no
// closing mark), and an FE written over a 3E has 7D, not 3E, after it.
[[gnu::target("avx2")]] void RewriteBraceMarksWide(TextBuffer& text) {
  std::uint8_t* bytes = text.block.data();
  const std::size_t length = text.length;
  std::size_t q = RewriteBraceMarkRange(bytes, length, 0, length < 2 ? length : 2, text.changed);
  // The byte after a block is read too, so it must be text.
  if (q + 33 > length) {
    RewriteBraceMarkRange(bytes, length, q, length, text.changed);
    return;
  }
  const __m256i left_brace = _mm256_set1_epi8(static_cast<char>(kLeftBrace));
  const __m256i right_brace = _mm256_set1_epi8(static_cast<char>(kRightBrace));
  const __m256i greater = _mm256_set1_epi8(static_cast<char>(kGreater));
  const __m256i mark = _mm256_set1_epi8(static_cast<char>(kMark));
  __m256i rewritten = _mm256_setzero_si256();
  // The bytes one and two before each position come from the block before while there is
  // one, not from memory just stored (a load across a fresh store waits for it).
  __m256i two_before = Load(bytes + q - 2);
  __m256i before = Load(bytes + q - 1);
  __m256i here = Load(bytes + q);
  for (;;) {
    const __m256i after = Load(bytes + q + 1);
    const __m256i opening =
        _mm256_and_si256(_mm256_cmpeq_epi8(here, mark), _mm256_cmpeq_epi8(before, left_brace));
    const __m256i closing = _mm256_andnot_si256(
        _mm256_cmpeq_epi8(two_before, left_brace),
        _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, greater), _mm256_cmpeq_epi8(before, mark)),
            _mm256_cmpeq_epi8(after, right_brace)));
    __m256i result = _mm256_blendv_epi8(here, greater, opening);
    result = _mm256_blendv_epi8(result, mark, closing);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + q), result);
    rewritten = _mm256_or_si256(rewritten, _mm256_or_si256(opening, closing));
    q += 32;
    if (q + 33 > length) break;
    const __m256i next = Load(bytes + q);
    // The last half of this block, then the first half of the next.
    const __m256i across = _mm256_permute2x128_si256(here, next, 0x21);
    two_before = _mm256_alignr_epi8(next, across, 14);
    before = _mm256_alignr_epi8(next, across, 15);
    here = next;
  }
  if (_mm256_testz_si256(rewritten, rewritten) == 0) text.changed = true;
  // The last FE of the blocks may open a closing mark whose 3E lies beyond them.
  RewriteBraceMarkRange(bytes, length, q - 1, length, text.changed);
}

}  // namespace dorva::repair_paths

#endif
