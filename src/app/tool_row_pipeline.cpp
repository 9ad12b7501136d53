#include "app/tool_row_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace dorva::tool {

namespace {

// Rows a batch holds, and batches in flight: enough that neither half waits on the other
// for long, few enough that a table of long memos costs little memory.
constexpr std::size_t kBatchRows = 64;
constexpr std::size_t kBatches = 4;

struct Batch {
  std::vector<std::vector<TypedValue>> rows = std::vector<std::vector<TypedValue>>(kBatchRows);
  std::vector<std::uint32_t> records = std::vector<std::uint32_t>(kBatchRows);
  std::size_t count = 0;
};

// Batches handed from one thread to the other; null once the giving side is done.
class HandOver {
 public:
  void Give(Batch* batch) {
    {
      const std::lock_guard lock(mutex_);
      batches_.push_back(batch);
    }
    ready_.notify_one();
  }
  void Close() { Give(nullptr); }
  Batch* Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !batches_.empty(); });
    Batch* batch = batches_.front();
    batches_.pop_front();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Batch*> batches_;
};

}  // namespace

void PipeRows(TableRows& rows, const RowConsumer& consume) {
  std::vector<Batch> batches(kBatches);
  HandOver empty;
  HandOver full;
  for (Batch& batch : batches) empty.Give(&batch);
  std::thread writer([&] {
    while (Batch* batch = full.Take()) {
      for (std::size_t i = 0; i < batch->count; ++i) consume(batch->rows[i], batch->records[i]);
      empty.Give(batch);
    }
  });
  bool more = true;
  while (more) {
    Batch* batch = empty.Take();
    batch->count = 0;
    while (batch->count < kBatchRows && (more = rows.Next(batch->rows[batch->count]))) {
      batch->records[batch->count++] = rows.record_number();
    }
    full.Give(batch);
  }
  full.Close();
  writer.join();
}

}  // namespace dorva::tool
