#include "convert/parallel_copy.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "convert/memo_carrier.h"
#include "platform/console/worker_threads.h"
#include "text/text_repair.h"

namespace dorva::convert {

namespace {

// A memo read ahead, as the text module's transfers see a memo field.
class AheadMemoPort final : public MemoPort {
 public:
  explicit AheadMemoPort(AheadMemo& memo) : memo_(memo) {}

  Result<std::size_t> MemoRead(std::string_view, std::span<std::uint8_t> buffer) override {
    if (!memo_.read.ok()) return memo_.read;
    const std::size_t n = std::min(buffer.size(), memo_.read_size);
    if (n > 0) std::memcpy(buffer.data(), memo_.room.data(), n);
    return n;
  }
  Result<std::uint32_t> MemoLength(std::string_view) override { return memo_.length; }
  void MemoWrite(std::string_view, std::span<const std::uint8_t> bytes) override {
    memo_.imploded.assign(bytes.begin(), bytes.end());
  }

 private:
  AheadMemo& memo_;
};

// The same steps as a memo read in place: a memo that travels as text is repaired when
// asked and compressed anew.
void ConvertAheadMemo(MessageText& text, AheadMemo& memo, bool repair) {
  AheadMemoPort port(memo);
  memo.imploded.clear();
  memo.exploded = text.ExplodeMemoIntoText(port, {});
  if (!memo.exploded.ok() || !CarriedAsText(*memo.exploded)) return;
  if (repair) RepairMessageText(text.text());
  if (text.text().length > 0) text.ImplodeTextIntoMemo(port, {});
}

}  // namespace

void ConvertAheadMessage(MessageText& text, AheadMessage& message) {
  ConvertAheadMemo(text, message.text, true);
  if (message.has_attachment) ConvertAheadMemo(text, message.attachment, false);
}

MemoWorkers::MemoWorkers(const CopyJobs& jobs, MessageText& own_text)
    : jobs_(jobs),
      own_text_(own_text),
      window_(static_cast<std::size_t>(std::max(jobs.threads, 1)) * kMessagesPerThread) {
  const auto wanted = static_cast<std::size_t>(std::max(jobs.threads, 0));
  texts_.reserve(wanted);
  threads_.reserve(wanted);
  while (threads_.size() < wanted) {
    std::unique_ptr<MessageText> text = MessageText::Create(jobs.reserve);
    if (!text) break;
    try {
      threads_.push_back(console::StartWorkerThread([this, t = text.get()] { Work(*t); }));
    } catch (const std::system_error&) {
      break;
    }
    texts_.push_back(std::move(text));
  }
}

MemoWorkers::~MemoWorkers() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  handed_on_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void MemoWorkers::HandOn() {
  // Only the copying thread writes handed_on_end_, so it reads it without the lock.
  if (handed_on_end_ == end_) return;
  {
    const std::lock_guard lock(mutex_);
    for (std::uint64_t i = handed_on_end_; i < end_; ++i) {
      window_[i % window_.size()].state = AheadMessage::State::kHandedOn;
    }
    handed_on_end_ = end_;
  }
  // One worker is woken here; each worker that takes a message wakes the next while more
  // wait, so the copying thread pays for one wake-up a batch.
  handed_on_.notify_one();
}

AheadMessage& MemoWorkers::Oldest() {
  HandOn();
  AheadMessage& oldest = window_[oldest_ % window_.size()];
  std::unique_lock lock(mutex_);
  if (untaken_ == oldest_) {
    // No worker has it yet: converting it here is quicker than waiting.
    return ConvertNextUntaken(own_text_, lock);
  }
  converted_.wait(lock, [&] {
    return oldest.state == AheadMessage::State::kConverted ||
           oldest.state == AheadMessage::State::kFailed;
  });
  return oldest;
}

// Only the copying thread reads oldest_; the slot's last conversion was seen under the
// mutex in Oldest().
void MemoWorkers::DropOldest() { ++oldest_; }

void MemoWorkers::Work(MessageText& text) {
  std::unique_lock lock(mutex_);
  while (true) {
    handed_on_.wait(lock, [&] { return ending_ || untaken_ < handed_on_end_; });
    if (ending_) return;
    ConvertNextUntaken(text, lock);
    converted_.notify_one();
  }
}

AheadMessage& MemoWorkers::ConvertNextUntaken(MessageText& text,
                                              std::unique_lock<std::mutex>& lock) {
  AheadMessage& message = window_[untaken_ % window_.size()];
  message.state = AheadMessage::State::kTaken;
  ++untaken_;
  const bool more_waiting = untaken_ < handed_on_end_;
  lock.unlock();
  if (more_waiting) handed_on_.notify_one();
  const AheadMessage::State state = Convert(text, message);
  lock.lock();
  message.state = state;
  return message;
}

AheadMessage::State MemoWorkers::Convert(MessageText& text, AheadMessage& message) {
  try {
    jobs_.convert(text, message);
    return AheadMessage::State::kConverted;
  } catch (...) {
    // What could not be converted ahead, the copy converts in place.
    return AheadMessage::State::kFailed;
  }
}

}  // namespace dorva::convert
