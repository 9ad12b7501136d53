#include "convert/memo_read_ahead.h"

#include <algorithm>

namespace dorva::convert {

MemosReadAhead::MemosReadAhead(Conversion& conversion, EngineMemoPort& port)
    : conversion_(conversion),
      port_(port),
      in_place_(conversion, port),
      workers_(conversion.jobs, conversion.text),
      has_attachment_(conversion.engine.FieldExists("ATTACHME")) {}

CarriedMemo MemosReadAhead::Text() {
  if (holding_message_) workers_.DropOldest();
  holding_message_ = false;
  converted_ = nullptr;
  Result<xbase::WorkArea*> area = conversion_.engine.areas().Current();
  if (!area.ok()) return in_place_.Text();
  const std::uint32_t current = (*area)->RecordNumber();
  ReadAhead(**area, current);
  // The read-ahead walks the old base as the copy does; should they ever part, the copy goes
  // on in place.
  while (workers_.held() > 0 && workers_.PeekOldest().record != current) {
    workers_.Oldest();
    workers_.DropOldest();
  }
  if (workers_.held() == 0) return in_place_.Text();
  AheadMessage& message = workers_.Oldest();
  holding_message_ = true;
  if (message.state != AheadMessage::State::kConverted) return in_place_.Text();
  converted_ = &message;
  return Carried(message.text, "TEXT");
}

CarriedMemo MemosReadAhead::Attachment() {
  if (converted_ == nullptr || !converted_->has_attachment) return in_place_.Attachment();
  return Carried(converted_->attachment, "ATTACHME");
}

void MemosReadAhead::ReadAhead(xbase::WorkArea& area, std::uint32_t current) {
  if (ended_) return;
  if (workers_.held() == 0) ReadMessage(area);  // the message being copied, where the area is
  if (workers_.held() > workers_.window() / 2) return;
  Status moved = area.GoTo(last_read_);
  while (moved.ok() && workers_.held() < workers_.window()) {
    moved = area.Skip(1);
    if (!moved.ok() || area.Eof()) break;
    ReadMessage(area);
  }
  workers_.HandOn();
  ended_ = !moved.ok() || area.Eof();
  // Back on the message being copied; a record that cannot be read again ends the run.
  conversion_.engine.GoTo(current);
}

void MemosReadAhead::ReadMessage(xbase::WorkArea& area) {
  AheadMessage& message = workers_.NextFree();
  message.record = area.RecordNumber();
  message.has_attachment = has_attachment_;
  ReadMemo(area, "TEXT", message.text);
  if (has_attachment_) ReadMemo(area, "ATTACHME", message.attachment);
  workers_.Filled();
  last_read_ = message.record;
}

// The reads the text module makes of a memo in place, made here so that no worker asks the
// engine anything.
void MemosReadAhead::ReadMemo(xbase::WorkArea& area, std::string_view field, AheadMemo& memo) {
  const Result<std::uint32_t> stored_length = area.MemoReadInto(field, memo.room, kMemoReadCap);
  memo.read = stored_length.ok() ? Status::Ok() : stored_length.status();
  memo.read_size = stored_length.ok() ? std::min<std::size_t>(*stored_length, kMemoReadCap) : 0;
  memo.length = memo.read_size == kMemoReadCap ? stored_length : Result<std::uint32_t>(0u);
}

CarriedMemo MemosReadAhead::Carried(const AheadMemo& memo, std::string_view field) {
  if (!memo.exploded.ok()) {
    return {CarriedMemo::Kind::kUnreadable, {}, memo.exploded.status().message(), {}};
  }
  if (CarriedAsText(*memo.exploded)) {
    return {CarriedMemo::Kind::kImploded, {}, {}, memo.imploded};
  }
  return ReadStoredMemo(port_, field);
}

}  // namespace dorva::convert
