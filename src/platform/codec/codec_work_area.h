// The codec work area: the working state of one implode or one explode call, reserved once
// by the caller and reused by every call. Each call starts afresh; nothing in here carries a
// meaning from one call to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/code_tables.h"

namespace dorva::codec {

struct ExplodeWork {
  static constexpr std::size_t kInputSize = 16384;
  // Output collects behind the last 4096 bytes (the furthest a copy reaches) and goes to the
  // sink whenever kFlushAt bytes are in the window.
  static constexpr std::size_t kHistory = 4096;
  static constexpr std::size_t kFlushAt = kHistory + 32768;
  // A copy starts below kFlushAt and may write up to 15 bytes past its end.
  static constexpr std::size_t kWindowSize = kFlushAt + kMaxCopyLength + 16;

  std::uint8_t input[kInputSize];
  std::uint8_t window[kWindowSize];
};

struct ImplodeWork {
  static constexpr std::size_t kHistory = 4096;
  static constexpr std::size_t kBlock = 16384;
  static constexpr std::size_t kWindowSize = kHistory + kBlock;
  static constexpr int kHashBits = 14;
  static constexpr int kTripleHashBits = 14;
  // Wider than the dictionary, so a chain link within reach is never overwritten.
  static constexpr std::size_t kChainSize = 8192;
  static constexpr std::size_t kOutputSize = 8192;

  std::uint8_t window[kWindowSize];
  // Match finder. Positions are absolute (window index plus `window_base`), and every call
  // starts more than a dictionary beyond the last, so entries left by earlier calls are out
  // of reach without being cleared.
  // Chains link positions that share their first four bytes; copies of 2 and 3 bytes only
  // need the nearest earlier position with the same bytes (the pairs' table is indexed by the
  // pair itself).
  std::uint32_t head[1u << kHashBits];
  std::uint16_t chain[kChainSize];  // how far back the previous position of the chain lies
  std::uint32_t last_pair[1u << 16];
  std::uint32_t last_triple[1u << kTripleHashBits];
  std::uint32_t next_call_base;
  // The parse of one block (the first one may fill the whole window): for each position the
  // cheapest bit cost of reaching it and the last step of that path, packed so that the
  // smaller value is the cheaper: cost in the high 32 bits, then the step's length (1 for a
  // literal), then its distance.
  std::uint64_t steps[kWindowSize + 1];
  std::uint8_t output[kOutputSize];
};

// Apart rather than overlaid: the implode half must never see bytes an explode left behind.
struct CodecWorkArea {
  ExplodeWork explode;
  ImplodeWork implode;
};

}  // namespace dorva::codec
