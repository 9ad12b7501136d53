// A failure as a value, the one form every layer reports in: the file system (an OS error
// number and the path it concerns), the table engine (its code, sub-code and text), the
// table swap, and a request or an input found at fault. Success is a Status that is ok(); a
// Result<T> is a value or the Status that stopped it. Neither allocates on success.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dorva {

enum class StatusKind {
  kOk,
  kOsError,      // an OS call failed: os_error() says how, path() on what
  kEngineError,  // the table engine's error: code(), sub_code() and message()
  kFault,        // neither: a request or an input at fault; message() says how, path() where
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  // An OS call failed with the error number `os_error` (never 0) on `path` (may be empty).
  static Status OsError(int os_error, std::string_view path = {}, std::string message = {}) {
    Status status(StatusKind::kOsError);
    status.os_error_ = os_error;
    status.path_ = std::string(path);
    status.message_ = std::move(message);
    return status;
  }
  // A table-engine error. `os_error` is the OS error behind it, when there is one.
  static Status Engine(int code, int sub_code, std::string message, int os_error = 0) {
    Status status(StatusKind::kEngineError);
    status.code_ = code;
    status.sub_code_ = sub_code;
    status.os_error_ = os_error;
    status.message_ = std::move(message);
    return status;
  }

  // A request that cannot be carried out as made, or an input found at fault (a field the
  // table lacks, a damaged stream): `message` says how, about `path` (may be empty).
  static Status Fault(std::string_view path, std::string message) {
    Status status(StatusKind::kFault);
    status.path_ = std::string(path);
    status.message_ = std::move(message);
    return status;
  }

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  int code() const { return code_; }
  int sub_code() const { return sub_code_; }
  // 0 when no OS error lies behind the status (always so for success).
  int os_error() const { return os_error_; }
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const Status&, const Status&) = default;

 private:
  explicit Status(StatusKind kind) : kind_(kind) {}

  StatusKind kind_ = StatusKind::kOk;
  int code_ = 0;
  int sub_code_ = 0;
  int os_error_ = 0;
  std::string path_;
  std::string message_;
};

// The operating system's own words for an OS error number ("No space left on device").
inline std::string SystemReason(int os_error) { return std::strerror(os_error); }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: so does a failure

  bool ok() const { return value_.has_value(); }
  // Success when a value is held.
  const Status& status() const { return status_; }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

// Drops a result on purpose. `why` tells the reader why its failure does not matter there
// ("a draft left behind is deleted by the next run"); nothing is done with either.
template <typename T>
void IgnoreResult(const T& /*result*/, std::string_view /*why*/) {}

}  // namespace dorva
