// Worker threads that convert the memos of the messages ahead of the copy. The copying
// thread reads each message's memos into a place of a fixed window and hands it on; a free
// worker explodes, repairs and implodes them; the copy takes the messages back in the order
// they were handed on. A worker touches nothing but the message in hand and its own buffers:
// no table, no screen, nothing of the run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/copy_jobs.h"
#include "platform/base/status.h"
#include "text/message_text.h"

namespace dorva::convert {

// One memo field of an old record as read ahead, and the worker's conversion of it.
struct AheadMemo {
  // Read ahead: the memo's first kMemoReadCap bytes at most (the first read_size bytes of
  // `room`, which keeps its size from message to message), or the read's error, and the
  // memo's stored length when those bytes reach the cap.
  Status read;
  std::vector<std::uint8_t> room;
  std::size_t read_size = 0;
  Result<std::uint32_t> length = 0u;
  // Converted: what the explode found, and the new stream when the memo travels as text
  // (none for an empty text).
  Result<ExplodedMemo> exploded = ExplodedMemo{};
  std::vector<std::uint8_t> imploded;
};

struct AheadMessage {
  enum class State { kHandedOn, kTaken, kConverted, kFailed };
  std::uint32_t record = 0;
  bool has_attachment = false;
  AheadMemo text;        // TEXT, repaired
  AheadMemo attachment;  // ATTACHME, as it explodes
  State state = State::kHandedOn;
};

class MemoWorkers {
 public:
  // A window of this many messages a thread asked for.
  static constexpr std::size_t kMessagesPerThread = 16;

  // Starts jobs.threads workers. One whose buffers or thread cannot be had is not started:
  // the copying thread converts, in `own_text`, whatever no worker has taken when the copy
  // needs it.
  MemoWorkers(const CopyJobs& jobs, MessageText& own_text);
  // The workers finish the message in hand and end.
  ~MemoWorkers();
  MemoWorkers(const MemoWorkers&) = delete;
  MemoWorkers& operator=(const MemoWorkers&) = delete;

  int workers() const { return static_cast<int>(threads_.size()); }
  std::size_t window() const { return window_.size(); }
  // Messages filled and not yet dropped.
  std::size_t held() const { return static_cast<std::size_t>(end_ - oldest_); }

  // The place after the last message filled, to be filled; only while held() < window().
  AheadMessage& NextFree() { return window_[end_ % window_.size()]; }
  // The place NextFree() gave is filled; the workers see it at the next HandOn().
  void Filled() { ++end_; }
  // Hands the messages filled since the last call on to the workers at once.
  void HandOn();
  // The oldest message held, as it was handed on (not waiting for its conversion).
  const AheadMessage& PeekOldest() const { return window_[oldest_ % window_.size()]; }
  // The oldest message held, converted (kConverted) or not convertible (kFailed).
  AheadMessage& Oldest();
  void DropOldest();

 private:
  void Work(MessageText& text);
  AheadMessage::State Convert(MessageText& text, AheadMessage& message);
  // Takes the next untaken message (under `lock`) and converts it with the lock released.
  AheadMessage& ConvertNextUntaken(MessageText& text, std::unique_lock<std::mutex>& lock);

  const CopyJobs jobs_;
  MessageText& own_text_;
  std::vector<AheadMessage> window_;
  std::mutex mutex_;
  std::condition_variable handed_on_;  // a message for the workers, or the end
  std::condition_variable converted_;  // a message converted, for the copy
  // Message numbers, counted from the first filled: the oldest held, the next no one has
  // taken, the next not yet handed on and the next to be filled. oldest_ and end_ belong to
  // the copying thread; untaken_ is written under the mutex, and handed_on_end_ by the
  // copying thread under the mutex.
  std::uint64_t oldest_ = 0;
  std::uint64_t untaken_ = 0;
  std::uint64_t handed_on_end_ = 0;
  std::uint64_t end_ = 0;
  bool ending_ = false;
  std::vector<std::unique_ptr<MessageText>> texts_;
  std::vector<std::thread> threads_;
};

}  // namespace dorva::convert
