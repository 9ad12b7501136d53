#include "support/faulting_file_system.h"

#include <cerrno>

namespace dorva {

int FaultingFileSystem::State::Next(Call kind) {
  ++calls;
  log.push_back(kind);
  if (crashed) return EIO;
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
               std::shared_ptr<FaultingFileSystem::State> state)
      : base_(std::move(base)), state_(std::move(state)) {}

  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (const int error = state_->Next(Call::kRead)) return -error;
    return base_->Read(offset, buffer);
  }
  int Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (const int error = state_->Next(Call::kWrite)) return error;
    return base_->Write(offset, data);
  }
  std::int64_t Size() override {
    if (const int error = state_->Next(Call::kSize)) return -error;
    return base_->Size();
  }
  int Truncate(std::uint64_t size) override {
    if (const int error = state_->Next(Call::kTruncate)) return error;
    return base_->Truncate(size);
  }
  int Sync() override {
    if (const int error = state_->Next(Call::kSync)) return error;
    return base_->Sync();
  }

 private:
  std::unique_ptr<RandomAccessFile> base_;
  std::shared_ptr<FaultingFileSystem::State> state_;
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

OpenedFile FaultingFileSystem::Wrap(OpenedFile opened) {
  if (opened.file) opened.file = std::make_unique<FaultingFile>(std::move(opened.file), state_);
  return opened;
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

int FaultingFileSystem::Delete(std::string_view path) {
  if (const int error = state_->Next(Call::kDelete)) return error;
  return base().Delete(path);
}

int FaultingFileSystem::Rename(std::string_view from, std::string_view to) {
  if (const int error = state_->Next(Call::kRename)) return error;
  return base().Rename(from, to);
}

int FaultingFileSystem::MakeDirectory(std::string_view path) {
  if (const int error = state_->Next(Call::kMakeDirectory)) return error;
  return base().MakeDirectory(path);
}

OpenedFile FaultingFileSystem::Open(std::string_view path, OpenMode mode) {
  if (const int error = state_->Next(Call::kOpen)) return {nullptr, error};
  return Wrap(base().Open(path, mode));
}

OpenedFile FaultingFileSystem::Create(std::string_view path) {
  if (const int error = state_->Next(Call::kCreate)) return {nullptr, error};
  return Wrap(base().Create(path));
}

int FaultingFileSystem::SyncDirectoryOf(std::string_view path) {
  if (const int error = state_->Next(Call::kSyncDirectory)) return error;
  return base().SyncDirectoryOf(path);
}

std::vector<std::string> FaultingFileSystem::ListDirectory(std::string_view path) {
  if (state_->Next(Call::kQuery) != 0) return {};
  return base().ListDirectory(path);
}

}  // namespace dorva
