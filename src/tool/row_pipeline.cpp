#include "tool/row_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/console/worker_threads.h"
#include "tool/error_line.h"

namespace dorva::tool {

namespace {

// The bytes of records and memos a batch is cut at, each row counted with what holding it
// costs besides: a batch takes as many rows as the rows typed so far say fill that, the
// first a few. The threads that type batches, and the batches in flight: enough that no
// thread waits on another for long, few enough that the batches cost little memory.
constexpr std::size_t kBatchBytes = 64 * 1024;
constexpr std::size_t kRowCost = 128;
constexpr std::size_t kFewestRows = 32;
constexpr std::size_t kMostRows = 4096;
constexpr unsigned kMostTypers = 6;
constexpr std::size_t kBatchesPerTyper = 2;
// A buffer keeps its room for the next row up to this size; a longer memo's is given back,
// so that what the batches hold does not grow with the longest memos a large table has.
constexpr std::size_t kKeptRoom = 16 * 1024;

struct Batch {
  std::size_t sequence = 0;
  std::vector<std::uint32_t> numbers;  // the records of the walk it takes
  std::size_t count = 0;               // the rows read from them
  std::vector<RawRow> raw;
  Status failure;  // of the read that ended its rows short
  std::unique_ptr<RowBlock> block;
  std::vector<Status> lines;  // the warnings of its rows and the lines their taking added
  std::size_t faults = 0;     // how many of the lines are warnings of values
  std::size_t bytes = 0;      // of its records and memos, as read by its typer
};

// The batches between the three kinds of thread, under one lock: empty ones for the reader,
// read ones for the typers, typed ones (by sequence) for the writer. Each kind of thread
// waits on a condition of its own, woken only when there is work for it: the writer only
// once the batch it delivers next is typed.
struct Stages {
  std::mutex mutex;
  std::condition_variable emptied;  // the reader's
  std::condition_variable read;     // the typers'
  std::condition_variable typed;    // the writer's
  std::deque<Batch*> empty_batches;
  std::deque<Batch*> read_batches;
  std::map<std::size_t, Batch*> typed_batches;
  bool reading_done = false;
  bool failed = false;  // a batch's rows ended at a read that failed: no more are read
  std::size_t batches_read = 0;
  std::size_t next_delivered = 0;  // the sequence the writer waits for
  std::size_t rows_typed = 0;
  std::size_t bytes_typed = 0;

  // The rows the next batch takes.
  std::size_t BatchRows() const {
    if (rows_typed == 0) return kFewestRows;
    const std::size_t row_bytes = std::max<std::size_t>(1, bytes_typed / rows_typed);
    return std::clamp(kBatchBytes / row_bytes, kFewestRows, kMostRows);
  }

  template <typename Ready>
  std::unique_lock<std::mutex> WaitFor(std::condition_variable& condition, Ready ready) {
    std::unique_lock lock(mutex);
    condition.wait(lock, ready);
    return lock;
  }
};

template <typename Buffer>
void GiveBackLongRoom(Buffer& buffer) {
  if (buffer.capacity() > kKeptRoom) Buffer().swap(buffer);
}

void GiveBackLongRoom(std::vector<TypedValue>& row) {
  for (TypedValue& value : row) GiveBackLongRoom(value.text);
}

void GiveBackLongRoom(Batch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) {
    for (std::vector<std::uint8_t>& memo : batch.raw[i].memos) GiveBackLongRoom(memo);
  }
}

std::size_t HeldBytes(const RawRow& raw) {
  std::size_t bytes = kRowCost + raw.record.size();
  for (const std::vector<std::uint8_t>& memo : raw.memos) bytes += memo.size();
  return bytes;
}

void TypeBatch(RowTyper& typer, Batch& batch, std::vector<TypedValue>& row) {
  batch.lines.clear();
  batch.faults = 0;
  batch.bytes = 0;
  batch.failure = Status::Ok();
  batch.count = typer.ReadRecords(batch.numbers, batch.raw, batch.failure);
  for (std::size_t i = 0; i < batch.count; ++i) {
    const std::size_t before = batch.lines.size();
    typer.Type(batch.raw[i], row, batch.lines);
    batch.faults += batch.lines.size() - before;
    batch.bytes += HeldBytes(batch.raw[i]);
    batch.block->Take(row, batch.raw[i].record_number, batch.lines);
  }
  GiveBackLongRoom(row);
}

void TypeBatches(Stages& stages, RowTyper& typer) {
  std::vector<TypedValue> row;
  for (;;) {
    auto lock = stages.WaitFor(stages.read,
                               [&] { return !stages.read_batches.empty() || stages.reading_done; });
    if (stages.read_batches.empty()) return;
    Batch* batch = stages.read_batches.front();
    stages.read_batches.pop_front();
    lock.unlock();
    TypeBatch(typer, *batch, row);
    lock.lock();
    stages.rows_typed += batch->numbers.size();
    stages.bytes_typed += batch->bytes;
    stages.typed_batches[batch->sequence] = batch;
    const bool awaited = batch->sequence == stages.next_delivered;
    lock.unlock();
    if (awaited) stages.typed.notify_one();
  }
}

// Delivers the typed batches in the order they were read, their lines before them, up to
// the first read that failed, which is then shown; the count of warnings of values.
std::size_t DeliverBatches(TableRows& rows, Stages& stages, const WarningConsumer& warn) {
  std::size_t faults = 0;
  bool failed = false;
  for (;;) {
    auto lock = stages.WaitFor(stages.typed, [&] {
      return stages.typed_batches.count(stages.next_delivered) > 0 ||
             (stages.reading_done && stages.next_delivered == stages.batches_read);
    });
    const auto found = stages.typed_batches.find(stages.next_delivered);
    if (found == stages.typed_batches.end()) return faults;
    Batch* batch = found->second;
    stages.typed_batches.erase(found);
    lock.unlock();
    if (!failed) {
      for (const Status& line : batch->lines) warn(line);
      faults += batch->faults;
      batch->block->Deliver();
      failed = !batch->failure.ok();
      if (failed) rows.Fail(batch->failure);
    }
    GiveBackLongRoom(*batch);
    lock.lock();
    stages.failed = failed;
    stages.empty_batches.push_back(batch);
    ++stages.next_delivered;
    lock.unlock();
    stages.emptied.notify_one();
  }
}

// Walks the table a batch at a time and hands each batch to the typers, until the walk
// ends or a batch's read failed; then tells them and the writer the reading is done.
void WalkBatches(TableRows& rows, Stages& stages) {
  for (;;) {
    auto lock = stages.WaitFor(stages.emptied, [&] { return !stages.empty_batches.empty(); });
    if (stages.failed) break;
    Batch* batch = stages.empty_batches.front();
    const std::size_t count = stages.BatchRows();
    lock.unlock();
    rows.Walk(count, batch->numbers);
    if (batch->numbers.empty()) break;
    lock.lock();
    stages.empty_batches.pop_front();
    batch->sequence = stages.batches_read++;
    stages.read_batches.push_back(batch);
    lock.unlock();
    stages.read.notify_one();
  }
  {
    const std::lock_guard lock(stages.mutex);
    stages.reading_done = true;
  }
  stages.read.notify_all();
  stages.typed.notify_one();
}

// The typed rows of a batch, handed to the consumer one by one.
class TypedRows final : public RowBlock {
 public:
  explicit TypedRows(const RowConsumer& consume) : consume_(consume) {}

  void Take(std::vector<TypedValue>& row, std::uint32_t record, std::vector<Status>&) override {
    if (count_ == rows_.size()) rows_.emplace_back();
    if (count_ == records_.size()) records_.emplace_back();
    rows_[count_].swap(row);
    records_[count_++] = record;
  }

  void Deliver() override {
    for (std::size_t i = 0; i < count_; ++i) {
      consume_(rows_[i], records_[i]);
      GiveBackLongRoom(rows_[i]);
    }
    count_ = 0;
  }

 private:
  const RowConsumer& consume_;
  std::vector<std::vector<TypedValue>> rows_;
  std::vector<std::uint32_t> records_;
  std::size_t count_ = 0;
};

}  // namespace

Status PipeRowBlocks(TableRows& rows, const RowBlockMaker& make_block,
                     const PipeSettings& settings) {
  const auto cores = static_cast<unsigned>(console::UsableProcessors());
  const unsigned typer_count =
      settings.typers > 0 ? settings.typers : std::clamp(cores - 1, 1u, kMostTypers);
  WarningConsumer warn = settings.warn;
  if (!warn) warn = [&rows](const Status& warning) { ShowError(rows.command(), warning); };
  std::vector<std::unique_ptr<xbase::TableReader>> readers;
  std::vector<std::unique_ptr<RowTyper>> typers;
  while (typers.size() < typer_count) {
    Result<std::unique_ptr<xbase::TableReader>> reader = rows.OpenReader();
    if (!reader.ok()) return reader.status();
    readers.push_back(std::move(*reader));
    typers.push_back(std::make_unique<RowTyper>(rows, *readers.back()));
    if (!typers.back()->ok()) return CodecMemoryShort();
  }
  std::vector<Batch> batches(typer_count * kBatchesPerTyper);
  Stages stages;
  for (Batch& batch : batches) {
    batch.block = make_block();
    stages.empty_batches.push_back(&batch);
  }
  std::vector<std::thread> threads;
  for (auto& typer : typers) {
    threads.emplace_back([&stages, &typer] { TypeBatches(stages, *typer); });
  }
  std::size_t faults = 0;
  std::thread writer([&] { faults = DeliverBatches(rows, stages, warn); });
  WalkBatches(rows, stages);
  for (std::thread& thread : threads) thread.join();
  writer.join();
  rows.AddFaults(faults);
  return Status::Ok();
}

Status PipeRows(TableRows& rows, const RowConsumer& consume, const PipeSettings& settings) {
  return PipeRowBlocks(
      rows, [&consume] { return std::make_unique<TypedRows>(consume); }, settings);
}

}  // namespace dorva::tool
