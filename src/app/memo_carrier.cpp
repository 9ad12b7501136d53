#include "app/memo_carrier.h"

namespace dorva::app {

std::int64_t EngineMemoPort::MemoRead(std::string_view field, std::span<std::uint8_t> buffer) {
  auto read = engine_.TryMemoRead(field, buffer);
  if (read.ok()) return static_cast<std::int64_t>(*read.value);
  failed = true;
  failure = read.error.text;
  return 0;
}

std::int64_t EngineMemoPort::MemoSize(std::string_view field) {
  auto area = engine_.areas().Current();
  auto length = area.ok() ? (*area.value)->MemoLength(field) : xbase::EngineResult<std::uint32_t>{};
  if (length.ok()) return *length.value;
  failed = true;
  failure = area.ok() ? length.error.text : area.error.text;
  return 0;
}

void EngineMemoPort::MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) {
  engine_.MemoWrite(field, bytes);
}

LoadedMemo LoadMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field) {
  port.failed = false;
  const MemoLoad load = conversion.text.LoadMemoText(port, field);
  if (port.failed) return {LoadedMemo::Kind::kUnreadable, {}, port.failure};
  if (!load.HasMemo() || load.Clean()) return {};
  // Rare: a whole copy of the stored bytes, however long.
  LoadedMemo memo{LoadedMemo::Kind::kStoredBytes, {}, {}};
  memo.stored.resize(static_cast<std::size_t>(port.MemoSize(field)));
  const std::int64_t read = port.MemoRead(field, memo.stored);
  if (port.failed) return {LoadedMemo::Kind::kUnreadable, {}, port.failure};
  memo.stored.resize(static_cast<std::size_t>(read));
  return memo;
}

void StoreMemo(Conversion& conversion, EngineMemoPort& port, std::string_view field,
               const LoadedMemo& memo, const std::string& where) {
  switch (memo.kind) {
    case LoadedMemo::Kind::kText:
      if (conversion.text.text().length > 0) conversion.text.StoreMemoText(port, field);
      return;
    case LoadedMemo::Kind::kStoredBytes:
      conversion.engine.MemoWrite(field, memo.stored);
      ++conversion.tally.memos_unrepaired;
      conversion.warnings.Add("Warning: " + where + " " + std::string(field) +
                              ": memo carried over unrepaired (damaged or too long)");
      return;
    case LoadedMemo::Kind::kUnreadable:
      ++conversion.tally.memos_emptied;
      conversion.warnings.Add("Warning: " + where + " " + std::string(field) +
                              ": memo cannot be read, left empty (" + memo.failure + ")");
      return;
  }
}

}  // namespace dorva::app
