// How the message copy spreads its codec work over threads.
#pragma once

#include "text/message_text.h"

namespace dorva::convert {

struct AheadMessage;

// Explodes, repairs and implodes the memos of one message read ahead (parallel_copy.h).
void ConvertAheadMessage(MessageText& text, AheadMessage& message);

struct CopyJobs {
  // 1: no workers; each memo is converted on the copying thread as the copy reaches it.
  int threads = 1;
  // The buffers of each worker, and what a worker does with a message; tests stand in
  // failing ones.
  MessageText::ReserveBlocks reserve = MessageText::ReserveFromHeap;
  void (*convert)(MessageText& text, AheadMessage& message) = ConvertAheadMessage;
};

}  // namespace dorva::convert
