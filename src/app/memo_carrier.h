// Moves one memo field of a message from the old base into the new one. A memo that
// explodes cleanly travels as text and is compressed anew; any other memo (damaged, in an
// unknown form, or longer than the text buffers allow) is carried over byte for byte, and a
// memo that cannot be read at all leaves the new field empty. Either way a warning says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion.h"
#include "text/memo_port.h"

namespace dorva::app {

// The memo fields of the current work area, through the engine; a memo that cannot be read
// hands the engine's error back.
class EngineMemoPort final : public MemoPort {
 public:
  explicit EngineMemoPort(db::Engine& engine) : engine_(engine) {}
  Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> buffer) override;
  Result<std::uint32_t> MemoSize(std::string_view field) override;
  void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) override;

 private:
  db::Engine& engine_;
};

// What a memo field of the old record holds, read with the old base current.
struct CarriedMemo {
  enum class Kind { kText, kStoredBytes, kUnreadable } kind = Kind::kText;
  std::vector<std::uint8_t> stored;  // kStoredBytes: the memo exactly as stored
  std::string failure;               // kUnreadable: why
};

// Explodes the field's memo of the current record into the text buffer, or keeps its stored
// bytes when its text cannot be had whole.
CarriedMemo ReadCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field);

// Stores what ReadCarriedMemo found into the field of the current record (the new table
// current). `where` names the message for a warning: base name and old record number.
void StoreCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field,
                      const CarriedMemo& memo, const std::string& where);

}  // namespace dorva::app
