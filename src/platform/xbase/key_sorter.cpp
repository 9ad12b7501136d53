#include "platform/xbase/key_sorter.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase {

namespace {

constexpr std::size_t kWriteBytes = 256 * 1024;
// Read buffers of a merge, shared by its runs, each at least kMinRunBuffer.
constexpr std::size_t kMergeMemory = std::size_t{4} << 20;
constexpr std::size_t kMinRunBuffer = 16 * 1024;
// More runs than this are first merged in groups into longer runs.
constexpr std::size_t kMaxMergedRuns = kMergeMemory / kMinRunBuffer;

std::vector<MergeSource> RunSources(const std::vector<ScratchRun>& runs, std::size_t first,
                                    std::size_t count, std::size_t row_size, std::size_t memory) {
  const std::size_t buffer = std::max(kMinRunBuffer, memory / (count + 1));
  std::vector<MergeSource> sources;
  for (std::size_t i = first; i < first + count; ++i) {
    sources.push_back({StreamRun(runs[i], row_size, buffer), 0});
  }
  return sources;
}

}  // namespace

SortedKeys::SortedKeys(KeyRows sorted, bool unique, std::uint32_t max_record)
    : key_length_(sorted.key_length()),
      unique_(unique),
      size_(sorted.size()),
      max_record_(max_record) {
  held_.push_back(std::move(sorted));
}

KeyRows SortedKeys::TakeRows() {
  KeyRows rows(static_cast<int>(key_length_));
  if (!held_.empty()) rows = std::move(held_.front());
  held_.clear();
  size_ = 0;
  return rows;
}

std::unique_ptr<RowStream> SortedKeys::Open(std::size_t memory) const {
  if (single()) {
    return held_.empty() ? StreamBlocks({}) : StreamRows(held_.front());
  }
  std::vector<MergeSource> sources = RunSources(runs_, 0, runs_.size(), row_size(), memory);
  for (const KeyRows& rows : held_) sources.push_back({StreamRows(rows), 0});
  return MergeRows(std::move(sources), key_length_, unique_);
}

KeySorter::KeySorter(int key_length, bool unique, std::size_t memory,
                     std::shared_ptr<ScratchFile> scratch)
    : held_(key_length),
      unique_(unique),
      run_rows_(std::max<std::size_t>(1, memory / 2 / held_.row_size())),
      scratch_(std::move(scratch)) {}

void KeySorter::Add(std::string_view key, std::uint32_t record) {
  std::memcpy(Add(record), key.data(), held_.key_length());
}

void KeySorter::PutRunAside() {
  if (sorting_) WriteSorted();
  sorting_ = std::make_unique<KeyRows>(std::move(held_));
  held_ = KeyRows(static_cast<int>(sorting_->key_length()));
  sorter_ = std::jthread([rows = sorting_.get(), unique = unique_] { SortKeyRows(*rows, unique); });
}

void KeySorter::WriteSorted() {
  sorter_.join();
  if (status_.ok()) {
    std::unique_ptr<RowStream> rows = StreamRows(*sorting_);
    status_ = WriteRun(*rows);
    run_total_ += sorting_->size();
  }
  sorting_.reset();
}

Status KeySorter::WriteRun(RowStream& rows) {
  ScratchFile::RunWriter writer = scratch_->StartRun();
  std::vector<std::uint8_t> gathered;
  gathered.reserve(kWriteBytes);
  for (;;) {
    Result<std::span<const std::uint8_t>> block = rows.Next();
    if (!block.ok()) return block.status();
    if (block->empty()) break;
    if (gathered.size() + block->size() > kWriteBytes) {
      if (Status written = writer.Write(gathered); !written.ok()) return written;
      gathered.clear();
    }
    if (block->size() >= kWriteBytes) {
      if (Status written = writer.Write(*block); !written.ok()) return written;
    } else {
      gathered.insert(gathered.end(), block->begin(), block->end());
    }
  }
  if (Status written = writer.Write(gathered); !written.ok()) return written;
  Result<ScratchRun> run = writer.Finish();
  if (!run.ok()) return run.status();
  runs_.push_back(std::move(*run));
  return Status::Ok();
}

// The merged run takes the place of the first `count`; the order of runs means nothing.
Status KeySorter::MergeFirstRuns(std::size_t count) {
  std::unique_ptr<RowStream> merged = MergeRows(
      RunSources(runs_, 0, count, held_.row_size(), kMergeMemory), held_.key_length(), unique_);
  if (Status written = WriteRun(*merged); !written.ok()) return written;
  merged.reset();
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(count));
  return Status::Ok();
}

Result<SortedKeys> KeySorter::Finish() {
  const auto key_length = static_cast<int>(held_.key_length());
  SortedKeys keys(key_length);
  keys.unique_ = unique_;
  SortKeyRows(held_, unique_);
  if (sorter_.joinable()) sorter_.join();
  Status status = status_;
  while (status.ok() && runs_.size() > kMaxMergedRuns) status = MergeFirstRuns(kMaxMergedRuns);
  if (status.ok()) {
    keys.size_ = run_total_;
    for (KeyRows* rows : {sorting_.get(), &held_}) {
      if (rows == nullptr || rows->empty()) continue;
      keys.size_ += rows->size();
      keys.held_.push_back(std::move(*rows));
    }
    keys.max_record_ = max_record_;
    keys.record_zero_ = record_zero_;
    keys.runs_ = std::move(runs_);
  }
  held_ = KeyRows(key_length);
  sorting_.reset();
  runs_.clear();
  run_total_ = 0;
  added_ = 0;
  max_record_ = 0;
  record_zero_ = false;
  status_ = Status::Ok();
  if (!status.ok()) return status;
  // A unique tag drops rows for keys met before, which may take the highest record away.
  if (unique_) {
    keys.size_ = 0;
    keys.max_record_ = 0;
    std::unique_ptr<RowStream> rows = keys.Open(kMergeMemory);
    const std::size_t width = keys.row_size();
    Status walked = ForEachRow(*rows, width, [&](const std::uint8_t* row) {
      ++keys.size_;
      keys.max_record_ = std::max(keys.max_record_, RowRecord(row, width - 4));
    });
    if (!walked.ok()) return walked;
  }
  return keys;
}

}  // namespace dorva::xbase
