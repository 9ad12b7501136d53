#include "convert/memo_carrier.h"

#include "text/text_repair.h"

namespace dorva::convert {

Result<std::size_t> EngineMemoPort::MemoRead(std::string_view field,
                                             std::span<std::uint8_t> buffer) {
  return engine_.TryMemoRead(field, buffer);
}

Result<std::uint32_t> EngineMemoPort::MemoLength(std::string_view field) {
  return engine_.TryMemoLength(field);
}

void EngineMemoPort::MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) {
  engine_.MemoWrite(field, bytes);
}

CarriedMemo ReadCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field) {
  const Result<ExplodedMemo> exploded = conversion.text.ExplodeMemoIntoText(port, field);
  if (!exploded.ok()) {
    return {CarriedMemo::Kind::kUnreadable, {}, exploded.status().message(), {}};
  }
  if (CarriedAsText(*exploded)) return {};
  return ReadStoredMemo(port, field);
}

CarriedMemo ReadStoredMemo(EngineMemoPort& port, std::string_view field) {
  // Rare: a whole copy of the stored bytes, however long.
  const Result<std::uint32_t> size = port.MemoLength(field);
  if (!size.ok()) return {CarriedMemo::Kind::kUnreadable, {}, size.status().message(), {}};
  CarriedMemo memo{CarriedMemo::Kind::kStoredBytes, {}, {}, {}};
  memo.stored.resize(*size);
  const Result<std::size_t> read = port.MemoRead(field, memo.stored);
  if (!read.ok()) return {CarriedMemo::Kind::kUnreadable, {}, read.status().message(), {}};
  memo.stored.resize(*read);
  return memo;
}

void StoreCarriedMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field,
                      const CarriedMemo& memo, const std::string& where) {
  switch (memo.kind) {
    case CarriedMemo::Kind::kText:
      if (conversion.text.text().length > 0) conversion.text.ImplodeTextIntoMemo(port, field);
      return;
    case CarriedMemo::Kind::kImploded:
      if (!memo.imploded.empty()) port.MemoWrite(field, memo.imploded);
      return;
    case CarriedMemo::Kind::kStoredBytes:
      conversion.engine.MemoWrite(field, memo.stored);
      ++conversion.tally.memos_unrepaired;
      conversion.warnings.Add("Warning: " + where + " " + std::string(field) +
                              ": memo carried over unrepaired (damaged or too long)");
      return;
    case CarriedMemo::Kind::kUnreadable:
      ++conversion.tally.memos_emptied;
      conversion.warnings.Add("Warning: " + where + " " + std::string(field) +
                              ": memo cannot be read, left empty (" + memo.failure + ")");
      return;
  }
}

CarriedMemo MemosReadInPlace::Text() {
  CarriedMemo text = ReadCarriedMemo(conversion_, port_, "TEXT");
  // The repaired text stays in the buffer for the copy: the old base is never written, so
  // until the swap it is exactly the user's original.
  if (text.kind == CarriedMemo::Kind::kText) RepairMessageText(conversion_.text.text());
  return text;
}

CarriedMemo MemosReadInPlace::Attachment() {
  return ReadCarriedMemo(conversion_, port_, "ATTACHME");
}

}  // namespace dorva::convert
