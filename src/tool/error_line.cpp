#include "tool/error_line.h"

#include <cerrno>
#include <cstdio>

#include "platform/xbase/engine_error.h"

namespace dorva::tool {

namespace {

std::string FilePart(const Status& error) {
  return error.path().empty() ? std::string() : error.path() + ": ";
}

}  // namespace

std::string ErrorText(const Status& error) {
  switch (error.kind()) {
    case StatusKind::kOk:
      return {};
    case StatusKind::kOsError:
      return FilePart(error) +
             (error.message().empty() ? SystemReason(error.os_error()) : error.message());
    case StatusKind::kEngineError:
      switch (error.code()) {
        case xbase::kCannotOpen:
        case xbase::kCannotCreate:
        case xbase::kReadWriteFailed:
          return error.message() + ": " + SystemReason(error.sub_code());
        default:
          return error.message();
      }
    case StatusKind::kFault:
      return FilePart(error) + error.message();
  }
  return error.message();
}

int ExitStatus(const Status& error) {
  if (error.ok()) return kToolOk;
  return error.kind() == StatusKind::kFault ? kToolFault : kToolFileError;
}

void ShowError(std::string_view command, const Status& error, std::string_view more) {
  const std::string head = command.empty() ? "dorva-tool" : "dorva-tool " + std::string(command);
  std::fprintf(stderr, "%s: %s\n%.*s", head.c_str(), ErrorText(error).c_str(),
               static_cast<int>(more.size()), more.data());
}

int Fail(std::string_view command, const Status& error) {
  ShowError(command, error);
  return ExitStatus(error);
}

Status CodecMemoryShort() { return Status::OsError(ENOMEM, {}, "not enough memory for the codec"); }

}  // namespace dorva::tool
