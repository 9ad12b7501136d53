// The table engine as the memo transfer sees it: the memo fields of the current record of the
// selected work area. Errors are the engine's to report; it ends the run itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dorva {

class MemoPort {
 public:
  virtual ~MemoPort() = default;
  // Up to buffer.size() bytes of the memo, from its start: the count placed, 0 when the field
  // holds no memo.
  virtual std::int64_t MemoRead(std::string_view field, std::span<std::uint8_t> buffer) = 0;
  // The memo's whole stored length, 0 when the field holds no memo.
  virtual std::int64_t MemoSize(std::string_view field) = 0;
  // Stores `bytes` as the field's memo.
  virtual void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace dorva
