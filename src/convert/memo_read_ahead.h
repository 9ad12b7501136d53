// The memos of a message base read ahead of the copy and converted on worker threads. The
// copying thread reads a half window of messages at a time (always at the same points of the
// copy, whatever the workers are doing), then puts the old base's area back on the message
// being copied, so the copy's own moves and every write to the new table stay exactly those
// of a copy without workers.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/memo_carrier.h"
#include "convert/parallel_copy.h"
#include "platform/xbase/work_area.h"

namespace dorva::convert {

class MemosReadAhead final : public MessageMemos {
 public:
  // With the old base current on its first record.
  MemosReadAhead(Conversion& conversion, EngineMemoPort& port);

  CarriedMemo Text() override;
  CarriedMemo Attachment() override;

 private:
  void ReadAhead(xbase::WorkArea& area, std::uint32_t current);
  void ReadMessage(xbase::WorkArea& area);
  void ReadMemo(xbase::WorkArea& area, std::string_view field, AheadMemo& memo);
  CarriedMemo Carried(const AheadMemo& memo, std::string_view field);

  Conversion& conversion_;
  EngineMemoPort& port_;
  MemosReadInPlace in_place_;
  MemoWorkers workers_;
  bool has_attachment_;
  std::uint32_t last_read_ = 0;
  bool ended_ = false;                 // the old base's end was read, or a move failed
  bool holding_message_ = false;       // the oldest message held is the one being copied
  AheadMessage* converted_ = nullptr;  // the one being copied, when converted ahead
};

}  // namespace dorva::convert
