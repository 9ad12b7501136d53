// The table engine as the memo transfer sees it: the memo fields of the current record of the
// selected work area. A read that fails hands its error back; a failed write is the engine's
// to report, and it ends the run itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/status.h"

namespace dorva {

class MemoPort {
 public:
  virtual ~MemoPort() = default;
  // Up to buffer.size() bytes of the memo, from its start: the count placed, 0 when the field
  // holds no memo.
  virtual Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> buffer) = 0;
  // The memo's whole stored length, 0 when the field holds no memo.
  virtual Result<std::uint32_t> MemoLength(std::string_view field) = 0;
  // Stores `bytes` as the field's memo.
  virtual void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace dorva
