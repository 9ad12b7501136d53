#include "tool/row_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/console/worker_threads.h"
#include "tool/error_line.h"

namespace dorva::tool {

namespace {

// Rows a batch holds, the threads that type batches, and the batches in flight: enough that
// no thread waits on another for long, few enough that long memos cost little memory.
constexpr std::size_t kBatchRows = 32;
constexpr unsigned kMostTypers = 3;
constexpr std::size_t kBatchesPerTyper = 2;
// A buffer keeps its room for the next row up to this size; a longer memo's is given back,
// so that what the batches hold does not grow with the longest memos a large table has.
constexpr std::size_t kKeptRoom = 16 * 1024;

struct Batch {
  std::size_t sequence = 0;
  std::size_t count = 0;
  std::vector<RawRow> raw = std::vector<RawRow>(kBatchRows);
  std::vector<std::vector<TypedValue>> rows = std::vector<std::vector<TypedValue>>(kBatchRows);
  std::vector<Status> warnings;                                                  // in row order
  std::vector<std::size_t> warnings_end = std::vector<std::size_t>(kBatchRows);  // per row
};

// The batches between the three kinds of thread, under one lock: empty ones for the reader,
// read ones for the typers, typed ones (by sequence) for the writer.
struct Stages {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch*> empty;
  std::deque<Batch*> read;
  std::map<std::size_t, Batch*> typed;
  bool reading_done = false;
  std::size_t batches_read = 0;

  template <typename Ready>
  std::unique_lock<std::mutex> WaitFor(Ready ready) {
    std::unique_lock lock(mutex);
    changed.wait(lock, ready);
    return lock;
  }
  void Notify(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    changed.notify_all();
  }
};

template <typename Buffer>
void GiveBackLongRoom(Buffer& buffer) {
  if (buffer.capacity() > kKeptRoom) Buffer().swap(buffer);
}

void GiveBackLongRoom(Batch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) {
    for (std::vector<std::uint8_t>& memo : batch.raw[i].memos) GiveBackLongRoom(memo);
    for (TypedValue& value : batch.rows[i]) GiveBackLongRoom(value.text);
  }
}

void TypeBatches(Stages& stages, RowTyper& typer) {
  for (;;) {
    auto lock = stages.WaitFor([&] { return !stages.read.empty() || stages.reading_done; });
    if (stages.read.empty()) return;
    Batch* batch = stages.read.front();
    stages.read.pop_front();
    lock.unlock();
    batch->warnings.clear();
    for (std::size_t i = 0; i < batch->count; ++i) {
      typer.Type(batch->raw[i], batch->rows[i], batch->warnings);
      batch->warnings_end[i] = batch->warnings.size();
    }
    lock.lock();
    stages.typed[batch->sequence] = batch;
    stages.Notify(lock);
  }
}

// Writes the typed batches in the order they were read, their warnings before their rows;
// the count of warnings.
std::size_t WriteBatches(Stages& stages, const RowConsumer& consume, const WarningConsumer& warn) {
  std::size_t warnings = 0;
  for (std::size_t next = 0;; ++next) {
    auto lock = stages.WaitFor([&] {
      return stages.typed.count(next) > 0 || (stages.reading_done && next == stages.batches_read);
    });
    const auto found = stages.typed.find(next);
    if (found == stages.typed.end()) return warnings;
    Batch* batch = found->second;
    stages.typed.erase(found);
    lock.unlock();
    warnings += batch->warnings.size();
    for (std::size_t i = 0, line = 0; i < batch->count; ++i) {
      for (; line < batch->warnings_end[i]; ++line) warn(batch->warnings[line]);
      consume(batch->rows[i], batch->raw[i].record_number);
    }
    GiveBackLongRoom(*batch);
    lock.lock();
    stages.empty.push_back(batch);
    stages.Notify(lock);
  }
}

// Whether a memo the batch read needs exploding, the work worth the other threads.
bool NeedsExploding(const TableRows& rows, const Batch& batch) {
  if (rows.raw_memos() || rows.reader().dbase_memo_file()) return false;
  for (std::size_t i = 0; i < batch.count; ++i) {
    for (const std::vector<std::uint8_t>& memo : batch.raw[i].memos) {
      if (LooksCompressed(memo)) return true;
    }
  }
  return false;
}

void ReadBatch(TableRows& rows, Batch& batch, bool& more) {
  batch.count = 0;
  while (batch.count < kBatchRows && (more = rows.Advance())) {
    rows.Capture(batch.raw[batch.count++]);
  }
}

// Types and writes the rows on this thread alone, the batch first; the count of warnings.
std::size_t PipeOnOneThread(TableRows& rows, RowTyper& typer, Batch& batch, bool more,
                            const RowConsumer& consume, const WarningConsumer& warn) {
  std::size_t warnings = 0;
  for (;;) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      batch.warnings.clear();
      typer.Type(batch.raw[i], batch.rows[i], batch.warnings);
      for (const Status& warning : batch.warnings) warn(warning);
      warnings += batch.warnings.size();
      consume(batch.rows[i], batch.raw[i].record_number);
    }
    GiveBackLongRoom(batch);
    if (!more) return warnings;
    ReadBatch(rows, batch, more);
    if (batch.count == 0) return warnings;
  }
}

}  // namespace

// A table whose first rows hold no compressed memo is exported on this thread alone; one
// whose memos need exploding, by the three stages.
bool PipeRows(TableRows& rows, const RowConsumer& consume, const PipeSettings& settings) {
  const auto cores = static_cast<unsigned>(console::UsableProcessors());
  const unsigned typer_count =
      settings.typers > 0 ? settings.typers : std::clamp(cores - 1, 1u, kMostTypers);
  WarningConsumer warn = settings.warn;
  if (!warn) warn = [&rows](const Status& warning) { ShowError(rows.command(), warning); };
  std::vector<std::unique_ptr<RowTyper>> typers;
  typers.push_back(std::make_unique<RowTyper>(rows));
  if (!typers.back()->ok()) return false;
  std::vector<Batch> batches(typer_count * kBatchesPerTyper);
  bool more = true;
  ReadBatch(rows, batches[0], more);
  if (!NeedsExploding(rows, batches[0])) {
    rows.AddFaults(PipeOnOneThread(rows, *typers[0], batches[0], more, consume, warn));
    return true;
  }
  while (typers.size() < typer_count) {
    typers.push_back(std::make_unique<RowTyper>(rows));
    if (!typers.back()->ok()) return false;
  }
  Stages stages;
  for (Batch& batch : batches) stages.empty.push_back(&batch);
  stages.empty.pop_front();  // the first, read already
  stages.read.push_back(&batches[0]);
  stages.batches_read = 1;
  std::vector<std::thread> threads;
  for (auto& typer : typers)
    threads.emplace_back([&stages, &typer] { TypeBatches(stages, *typer); });
  std::size_t warnings = 0;
  std::thread writer([&] { warnings = WriteBatches(stages, consume, warn); });
  while (more) {
    auto lock = stages.WaitFor([&] { return !stages.empty.empty(); });
    Batch* batch = stages.empty.front();
    stages.empty.pop_front();
    lock.unlock();
    ReadBatch(rows, *batch, more);
    lock.lock();
    if (batch->count == 0) {
      stages.empty.push_back(batch);
    } else {
      batch->sequence = stages.batches_read++;
      stages.read.push_back(batch);
    }
    stages.Notify(lock);
  }
  {
    std::unique_lock lock(stages.mutex);
    stages.reading_done = true;
    stages.Notify(lock);
  }
  for (std::thread& thread : threads) thread.join();
  writer.join();
  rows.AddFaults(warnings);
  return true;
}

}  // namespace dorva::tool
