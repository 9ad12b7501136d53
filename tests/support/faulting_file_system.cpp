#include "support/faulting_file_system.h"

#include <cerrno>

namespace dorva {

int FaultingFileSystem::State::Next(Call kind, std::string_view path) {
  const std::lock_guard lock(mutex);
  ++calls;
  log.push_back(kind);
  if (crashed) return EIO;
  if (calls == action_at && action) action();
  if (kind == aimed_kind && !aimed_path.empty() && path == aimed_path && --aimed_left == 0) {
    return aimed_error;
  }
  if (calls != fault_at) return 0;
  if (error != 0) return error;
  crashed = true;
  if (on_crash) on_crash();
  return EIO;
}

namespace {

using Call = FaultingFileSystem::Call;

class FaultingFile final : public RandomAccessFile {
 public:
  FaultingFile(std::unique_ptr<RandomAccessFile> base,
               std::shared_ptr<FaultingFileSystem::State> state, std::string_view path)
      : base_(std::move(base)), state_(std::move(state)), path_(path) {}

  Result<std::size_t> Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (const int error = state_->Next(Call::kRead, path_)) return Status::OsError(error);
    return base_->Read(offset, buffer);
  }
  Status Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (const int error = state_->Next(Call::kWrite, path_)) return Status::OsError(error);
    return base_->Write(offset, data);
  }
  Result<std::uint64_t> Size() override {
    if (const int error = state_->Next(Call::kSize, path_)) return Status::OsError(error);
    return base_->Size();
  }
  Status Truncate(std::uint64_t size) override {
    if (const int error = state_->Next(Call::kTruncate, path_)) return Status::OsError(error);
    return base_->Truncate(size);
  }
  Status Sync() override {
    if (const int error = state_->Next(Call::kSync, path_)) return Status::OsError(error);
    return base_->Sync();
  }

 private:
  std::unique_ptr<RandomAccessFile> base_;
  std::shared_ptr<FaultingFileSystem::State> state_;
  std::string path_;
};

}  // namespace

FaultingFileSystem::FaultingFileSystem(FileSystem& base)
    : FileSystemWrapper(base), state_(std::make_shared<State>()) {}

void FaultingFileSystem::FailAt(long call, int error) {
  state_->fault_at = call;
  state_->error = error;
}

void FaultingFileSystem::CrashAt(long call, std::function<void()> on_crash) {
  state_->fault_at = call;
  state_->error = 0;
  state_->on_crash = std::move(on_crash);
}

void FaultingFileSystem::FailOn(Call kind, std::string_view path, int error, int nth) {
  state_->aimed_kind = kind;
  state_->aimed_path = std::string(path);
  state_->aimed_error = error;
  state_->aimed_left = nth;
}

void FaultingFileSystem::BeforeCall(long call, std::function<void()> action) {
  state_->action_at = call;
  state_->action = std::move(action);
}

OpenedFile FaultingFileSystem::Wrap(OpenedFile opened, std::string_view path) {
  if (!opened.ok()) return opened;
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<FaultingFile>(std::move(*opened), state_, path));
}

bool FaultingFileSystem::Exists(std::string_view path) {
  return state_->Next(Call::kQuery) == 0 && base().Exists(path);
}

bool FaultingFileSystem::IsDirectory(std::string_view path) {
  return state_->Next(Call::kQuery) == 0 && base().IsDirectory(path);
}

bool FaultingFileSystem::IsReadOnly(std::string_view path) {
  return state_->Next(Call::kQuery) == 0 && base().IsReadOnly(path);
}

Status FaultingFileSystem::Delete(std::string_view path) {
  if (const int error = state_->Next(Call::kDelete, path)) return Status::OsError(error, path);
  return base().Delete(path);
}

Status FaultingFileSystem::Rename(std::string_view from, std::string_view to) {
  if (const int error = state_->Next(Call::kRename, from)) return Status::OsError(error, from);
  return base().Rename(from, to);
}

Status FaultingFileSystem::Replace(std::string_view from, std::string_view to) {
  if (const int error = state_->Next(Call::kRename, from)) return Status::OsError(error, from);
  return base().Replace(from, to);
}

Status FaultingFileSystem::MakeDirectory(std::string_view path) {
  if (const int error = state_->Next(Call::kMakeDirectory, path)) return Status::OsError(error, path);
  return base().MakeDirectory(path);
}

OpenedFile FaultingFileSystem::Open(std::string_view path, OpenMode mode) {
  if (const int error = state_->Next(Call::kOpen, path)) return Status::OsError(error, path);
  return Wrap(base().Open(path, mode), path);
}

OpenedFile FaultingFileSystem::Create(std::string_view path) {
  if (const int error = state_->Next(Call::kCreate, path)) return Status::OsError(error, path);
  return Wrap(base().Create(path), path);
}

OpenedFile FaultingFileSystem::CreateFresh(std::string_view path) {
  if (const int error = state_->Next(Call::kCreate, path)) return Status::OsError(error, path);
  return Wrap(base().CreateFresh(path), path);
}

TakenLock FaultingFileSystem::Lock(std::string_view path) {
  if (const int error = state_->Next(Call::kLock, path)) return Status::OsError(error, path);
  return base().Lock(path);
}

bool FaultingFileSystem::LockedElsewhere(std::string_view path) {
  return state_->Next(Call::kQuery) == 0 && base().LockedElsewhere(path);
}

Status FaultingFileSystem::SyncDirectoryOf(std::string_view path) {
  if (const int error = state_->Next(Call::kSyncDirectory, path)) return Status::OsError(error, path);
  return base().SyncDirectoryOf(path);
}

std::vector<std::string> FaultingFileSystem::ListDirectory(std::string_view path) {
  if (state_->Next(Call::kQuery) != 0) return {};
  return base().ListDirectory(path);
}

}  // namespace dorva
