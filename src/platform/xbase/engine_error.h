// The errors of the table engine as values: a code, a sub-code and a text, the three parts of
// the "Halcyon Error" line the converter prints. Nothing in the engine stops the run itself.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace dorva::xbase {

// The codes the engine reports. The first five are the library's own; the rest are this
// engine's choice for faults the library never named.
enum EngineCode : int {
  kNoSuchField = 1003,        // sub-code 1298, text: the field name
  kNotMemoField = 1004,       // sub-code 1299, text: the field name
  kAreaNotActive = 1008,      // sub-code 0, text "Area not active"
  kCannotOpen = 1107,         // sub-code: the OS error number, text: the file name
  kCannotCreate = 1108,       // sub-code: the OS error number, text: the file name
  kReadWriteFailed = 1109,    // sub-code: the OS error number, text: file name and what failed
  kDamagedFile = 1120,        // sub-code 1 table, 2 memo file, 3 index; text names the file
  kCannotKeepIndex = 1121,    // sub-code 0: a tag whose expression this engine cannot evaluate
  kTagFieldEmpty = 1122,      // sub-code 0, text "Tag Field is Empty"
  kValueDoesNotFit = 1123,    // sub-code 0: a number wider than its field; text: the field
};

enum DamagedPart : int { kDamagedTable = 1, kDamagedMemo = 2, kDamagedIndex = 3 };

// A warning rather than an error: the run goes on after the operator has seen it.
inline constexpr int kWarningSubCode = -7;

struct EngineError {
  int code = 0;
  int sub_code = 0;
  std::string text;
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

// Success, or the error that stopped the operation.
struct EngineStatus {
  std::optional<EngineError> error;
  bool ok() const { return !error.has_value(); }
  static EngineStatus Ok() { return {}; }
  static EngineStatus Fail(EngineError e) { return {std::move(e)}; }
};

template <typename T>
struct EngineResult {
  std::optional<T> value;
  EngineError error;  // meaningful when value is empty
  bool ok() const { return value.has_value(); }
};

inline EngineError Damaged(DamagedPart part, std::string text) {
  return {kDamagedFile, part, std::move(text)};
}

}  // namespace dorva::xbase
