// A file system wrapper for error and crash tests: counts every call to the disk, its files'
// and its locks included, and at one chosen call fails it with an OS error number or
// "crashes" (a callback runs; that call and every later one fail with EIO and nothing more
// reaches the disk). Expand is pure name arithmetic: not counted, never failed; so is the
// dropping of a lock, which cannot fail.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "support/file_system_wrapper.h"

namespace dorva {

class FaultingFileSystem final : public FileSystemWrapper {
 public:
  // What each counted call was, so that a test can aim at the writes, renames, deletes or
  // creates of a run.
  enum class Call { kQuery, kDelete, kRename, kMakeDirectory, kOpen, kCreate, kSyncDirectory,
                    kRead, kWrite, kSize, kTruncate, kSync, kLock };

  explicit FaultingFileSystem(FileSystem& base);

  // Call `call` (counted from 1) fails with `error` (ENOSPC, EIO, EACCES, ...).
  void FailAt(long call, int error);
  // Call `call` crashes; `on_crash` may be empty.
  void CrashAt(long call, std::function<void()> on_crash = {});
  // The `nth` call of that kind on `path` fails with `error`; a file's calls are on the path
  // it was opened or created under.
  void FailOn(Call kind, std::string_view path, int error, int nth = 1);
  // Just before call `call` reaches the disk, `action` runs there (a link planted, a file
  // swapped); the call then goes ahead.
  void BeforeCall(long call, std::function<void()> action);
  long calls() const { return state_->calls; }
  // The kind of every call made so far, call 1 first.
  const std::vector<Call>& log() const { return state_->log; }
  bool crashed() const { return state_->crashed; }

  bool Exists(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  Status Delete(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status MakeDirectory(std::string_view path) override;
  OpenedFile Open(std::string_view path, OpenMode mode) override;
  OpenedFile Create(std::string_view path) override;
  OpenedFile CreateFresh(std::string_view path) override;
  TakenLock Lock(std::string_view path) override;
  bool LockedElsewhere(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  std::vector<std::string> ListDirectory(std::string_view path) override;

  // Shared with the files this wrapper opened, which may outlive it, and which threads of
  // their own may call at once.
  struct State {
    std::recursive_mutex mutex;  // held by Next, its callbacks included
    long calls = 0;
    long fault_at = 0;
    int error = 0;
    bool crashed = false;
    std::function<void()> on_crash;
    long action_at = 0;
    std::function<void()> action;
    Call aimed_kind = Call::kQuery;
    std::string aimed_path;  // empty while no call is aimed at a path
    int aimed_error = 0;
    int aimed_left = 0;  // calls of that kind on that path still to come before the failure
    std::vector<Call> log;
    // 0 when the next call may go ahead, else the error number it ends with.
    int Next(Call kind, std::string_view path = {});
  };

 private:
  OpenedFile Wrap(OpenedFile opened, std::string_view path);

  std::shared_ptr<State> state_;
};

}  // namespace dorva
