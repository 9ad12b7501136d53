// What the table commands of dorva-tool share: their argument reading, the opening of a
// table with its structural index, and the way an engine error is shown.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/tool_commands.h"
#include "platform/xbase/engine_error.h"

namespace dorva::tool {

inline constexpr int kToolOk = 0;
inline constexpr int kToolFault = 1;  // a fault found, or bad usage
inline constexpr int kToolFileError = 2;

struct TableArgs {
  std::string table;
  std::string tag;  // --tag NAME
  bool json = false;
  bool help = false;
};

// Reads "TABLE [--tag NAME] [--json] [--help]", taking only the options `allowed` names
// ("tag", "json"); an error text for anything else.
std::optional<TableArgs> ReadTableArgs(Args args, std::string_view allowed, std::string& error);

// The file beside a table with `extension` (".FPT"): in the case of the table's extension, or
// in the other case when only that exists.
std::string SiblingFilePath(std::string_view table, std::string_view extension);

// The structural index beside a table: same name, extension .CDX (.cdx for a lower-case
// table extension), or the other case when only that exists.
std::string StructuralIndexPath(std::string_view table);

// One line on stderr: the file and what the system says of the failure, or the damage found.
inline void ShowError(const Status& error) {
  switch (error.code()) {
    case xbase::kCannotOpen:
      std::fprintf(stderr, "dorva-tool: cannot open %s: %s\n", error.message().c_str(),
                   std::strerror(error.sub_code()));
      return;
    case xbase::kCannotCreate:
      std::fprintf(stderr, "dorva-tool: cannot create %s: %s\n", error.message().c_str(),
                   std::strerror(error.sub_code()));
      return;
    case xbase::kReadWriteFailed:
      std::fprintf(stderr, "dorva-tool: %s: %s\n", error.message().c_str(), std::strerror(error.sub_code()));
      return;
    default:
      std::fprintf(stderr, "dorva-tool: %s\n", error.message().c_str());
  }
}

}  // namespace dorva::tool
