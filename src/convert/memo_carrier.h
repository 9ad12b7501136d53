// Moves one memo field of a message from the old base into the new one. A memo that
// explodes cleanly travels as text and is compressed anew; any other memo (damaged, in an
// unknown form, or longer than the text buffers allow) is carried over byte for byte, and a
// memo that cannot be read at all leaves the new field empty. Either way a warning says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_context.h"
#include "text/memo_port.h"

namespace dorva::convert {

// The memo fields of the current work area, through the engine; a memo that cannot be read
// hands the engine's error back.
class EngineMemoPort final : public MemoPort {
 public:
  explicit EngineMemoPort(db::Engine& engine) : engine_(engine) {}
  Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> buffer) override;
  Result<std::uint32_t> MemoLength(std::string_view field) override;
  void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) override;

 private:
  db::Engine& engine_;
};

// What a memo field of the old record holds, read with the old base current.
struct CarriedMemo {
  enum class Kind { kText, kImploded, kStoredBytes, kUnreadable } kind = Kind::kText;
  std::vector<std::uint8_t> stored;  // kStoredBytes: the memo exactly as stored
  std::string failure;               // kUnreadable: why
  // kImploded: the new stream of the text, compressed ahead (none for an empty text); it
  // lives as long as the message's place in the read-ahead window.
  std::span<const std::uint8_t> imploded;
};

// A memo exploded into a text buffer travels as text when the buffer holds its whole text
// (or the field holds no memo); otherwise as its stored bytes.
inline bool CarriedAsText(const ExplodedMemo& memo) { return !memo.HasMemo() || memo.Clean(); }

// Explodes the field's memo of the current record into the text buffer, or keeps its stored
// bytes when its text cannot be had whole.
CarriedMemo ReadCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field);

// The stored bytes of the field's memo of the current record, however long.
CarriedMemo ReadStoredMemo(EngineMemoPort& port, std::string_view field);

// Stores what ReadCarriedMemo found into the field of the current record (the new table
// current). `where` names the message for a warning: base name and old record number.
void StoreCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field,
                      const CarriedMemo& memo, const std::string& where);

// Where the copy of a message takes its memos from, each as it is to be stored, with the old
// base current on the message's record.
class MessageMemos {
 public:
  virtual ~MessageMemos() = default;
  // The TEXT memo, repaired; taken first of a message's memos.
  virtual CarriedMemo Text() = 0;
  // The ATTACHME memo, as it explodes.
  virtual CarriedMemo Attachment() = 0;
};

// Each memo read and converted in the conversion's text buffer when the copy asks for it.
class MemosReadInPlace final : public MessageMemos {
 public:
  MemosReadInPlace(Conversion& conversion, EngineMemoPort& port)
      : conversion_(conversion), port_(port) {}
  CarriedMemo Text() override;
  CarriedMemo Attachment() override;

 private:
  Conversion& conversion_;
  EngineMemoPort& port_;
};

}  // namespace dorva::convert
