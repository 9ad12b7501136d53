// One conversion at a time: an exclusive lock on a file in the installation, held from
// before the first change until the run ends. The operating system drops the lock of a
// process that dies, so a file left behind by a killed run is harmless.
#pragma once

#include <string>

namespace dorva {

class RunLock {
 public:
  enum class Outcome { kTaken, kBusy, kFailed };
  struct Result {
    Outcome outcome = Outcome::kFailed;
    int os_error = 0;  // kFailed: why
  };

  virtual ~RunLock() = default;
  // Takes the lock on the file at `native_path`, creating the file when it is missing.
  // kBusy when another process holds it.
  virtual Result Take(const std::string& native_path) = 0;
  // Removes the lock file and drops the lock; nothing when no lock is held.
  virtual void Release() = 0;
  // Whether another process holds the lock on the file at `native_path`, found without
  // creating or changing anything; false when there is no such file.
  virtual bool HeldElsewhere(const std::string& native_path) = 0;
};

// flock(2) on the file. The file is never reached through a symbolic link: a link at its
// name is removed first, and the file is opened with O_NOFOLLOW.
class FlockRunLock final : public RunLock {
 public:
  FlockRunLock() = default;
  ~FlockRunLock() override { Release(); }
  FlockRunLock(const FlockRunLock&) = delete;
  FlockRunLock& operator=(const FlockRunLock&) = delete;

  Result Take(const std::string& native_path) override;
  void Release() override;
  bool HeldElsewhere(const std::string& native_path) override;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace dorva
