// The errors of the table engine: a Status with a code, a sub-code and a text, the three
// parts of the "Halcyon Error" line the converter prints, which is made here and nowhere
// else. Nothing in the engine stops the run itself.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/status.h"

namespace dorva::xbase {

// The codes the engine reports. The first five are the library's own; the rest are this
// engine's choice for faults the library never named.
enum EngineCode : int {
  kNoSuchField = 1003,      // sub-code 1298, text: the field name
  kNotMemoField = 1004,     // sub-code 1299, text: the field name
  kAreaNotActive = 1008,    // sub-code 0, text "Area not active"
  kCannotOpen = 1107,       // sub-code: the OS error number, text: the file name
  kCannotCreate = 1108,     // sub-code: the OS error number, text: the file name
  kReadWriteFailed = 1109,  // sub-code: the OS error number, text: file name and what failed
  kDamagedFile = 1120,      // sub-code 1 table, 2 memo file, 3 index; text names the file
  kCannotKeepIndex = 1121,  // sub-code 0: a tag whose expression this engine cannot evaluate
  kTagFieldEmpty = 1122,    // sub-code 0, text "Tag Field is Empty"
  kValueDoesNotFit = 1123,  // sub-code 0: a number wider than its field; text: the field
};

enum DamagedPart : int { kDamagedTable = 1, kDamagedMemo = 2, kDamagedIndex = 3 };

// A warning rather than an error: the run goes on after the operator has seen it.
inline constexpr int kWarningSubCode = -7;

inline Status Damaged(DamagedPart part, std::string text) {
  return Status::Engine(kDamagedFile, part, std::move(text));
}

// The engine's form of an OS failure on `path`: the code, the OS error number as sub-code,
// and a text naming the file, with what failed when `what` is not empty.
inline Status FileFailure(EngineCode code, const Status& os_failure, std::string_view path,
                          std::string_view what = {}) {
  std::string text(path);
  if (!what.empty()) text += ": " + std::string(what);
  return Status::Engine(code, os_failure.os_error(), std::move(text), os_failure.os_error());
}

// The one line an engine error is shown as: "Halcyon Error CODE, SubCode N, text" (no
// sub-code for a warning), ending with the system's reason when an OS error lies behind it
// ("..., BASE\$$$$$$$$.FPT: memo cannot be written: No space left on device"). An OS failure
// that never reached the engine shows as a failed read or write of its path.
inline std::string HalcyonErrorLine(const Status& status) {
  if (status.kind() == StatusKind::kOsError) {
    return HalcyonErrorLine(FileFailure(kReadWriteFailed, status, status.path(), status.message()));
  }
  std::string line = "Halcyon Error " + std::to_string(status.code());
  if (status.sub_code() != kWarningSubCode) {
    line += ", SubCode " + std::to_string(status.sub_code());
  }
  if (!status.message().empty()) line += ", " + status.message();
  if (status.os_error() != 0) line += ": " + SystemReason(status.os_error());
  return line;
}

}  // namespace dorva::xbase
