#include "platform/xbase/scratch_file.h"

#include <cerrno>

namespace dorva::xbase {

ScratchRun& ScratchRun::operator=(ScratchRun&& other) noexcept {
  if (this != &other) {
    Drop();
    file_ = std::move(other.file_);
    offset_ = other.offset_;
    size_ = other.size_;
    other.file_.reset();
    other.size_ = 0;
  }
  return *this;
}

void ScratchRun::Drop() {
  if (file_) file_->Release();
  file_.reset();
  size_ = 0;
}

Status ScratchRun::Read(std::uint64_t at, std::span<std::uint8_t> buffer) const {
  return file_->Read(offset_ + at, buffer);
}

void ScratchFile::RemoveLeftOver(FileSystem& fs, std::string_view index_path) {
  const std::string path = PathFor(index_path);
  if (fs.Exists(path)) (void)fs.Delete(path);
}

ScratchFile::~ScratchFile() {
  if (file_) {
    file_.reset();
    (void)fs_.Delete(path_);
  }
}

ScratchFile::RunWriter ScratchFile::StartRun() {
  return RunWriter(shared_from_this(), std::unique_lock<std::mutex>(writing_));
}

ScratchFile::RunWriter::RunWriter(std::shared_ptr<ScratchFile> file,
                                  std::unique_lock<std::mutex> lock)
    : file_(std::move(file)), lock_(std::move(lock)) {
  const std::lock_guard<std::mutex> guard(file_->runs_mutex_);
  ++file_->runs_;
  start_ = file_->end_;
}

ScratchFile::RunWriter::~RunWriter() {
  if (!file_) return;
  lock_.unlock();
  file_->Release();
}

Status ScratchFile::RunWriter::Write(std::span<const std::uint8_t> bytes) {
  if (!status_.ok() || bytes.empty()) return status_;
  ScratchFile& scratch = *file_;
  if (!scratch.file_) {
    OpenedFile created = scratch.fs_.CreateFresh(scratch.path_);
    if (!created.ok()) return status_ = created.status();
    const std::lock_guard<std::mutex> guard(scratch.runs_mutex_);
    scratch.file_ = std::move(*created);
  }
  status_ = scratch.file_->Write(scratch.end_, bytes);
  if (!status_.ok()) return status_ = Status::OsError(status_.os_error(), scratch.path_);
  const std::lock_guard<std::mutex> guard(scratch.runs_mutex_);
  scratch.end_ += bytes.size();
  return status_;
}

Result<ScratchRun> ScratchFile::RunWriter::Finish() {
  std::shared_ptr<ScratchFile> file = std::move(file_);
  lock_.unlock();
  if (!status_.ok()) {
    file->Release();
    return status_;
  }
  const std::uint64_t end = [&] {
    const std::lock_guard<std::mutex> guard(file->runs_mutex_);
    return file->end_;
  }();
  return ScratchRun(std::move(file), start_, end - start_);
}

Status ScratchFile::Read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  const Result<std::size_t> got = file_->Read(offset, buffer);
  if (!got.ok()) return Status::OsError(got.status().os_error(), path_);
  if (*got != buffer.size()) return Status::OsError(EIO, path_, "cut short");
  return Status::Ok();
}

void ScratchFile::Release() {
  const std::lock_guard<std::mutex> guard(runs_mutex_);
  if (--runs_ > 0 || !file_) return;
  file_.reset();
  end_ = 0;
  (void)fs_.Delete(path_);
}

}  // namespace dorva::xbase
