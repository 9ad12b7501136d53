// What the table commands of dorva-tool share: their argument reading, the opening of a
// table with its structural index, and the way an engine error is shown.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/tool_commands.h"
#include "platform/files/file_system.h"
#include "platform/xbase/code_page.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::tool {

inline constexpr int kToolOk = 0;
inline constexpr int kToolFault = 1;  // a fault found, or bad usage
inline constexpr int kToolFileError = 2;

struct TableArgs {
  std::string table;
  std::string tag;       // --tag NAME
  std::string encoding;  // --encoding NAME
  bool json = false;
  bool help = false;
};

// Reads "TABLE [--tag NAME] [--json] [--encoding NAME] [--help]", taking only the options
// `allowed` names ("tag", "json", "encoding"); an error text for anything else.
std::optional<TableArgs> ReadTableArgs(Args args, std::string_view allowed, std::string& error);

// The structural index beside a table: same name, extension .CDX in any letter case;
// nothing when there is none.
std::optional<std::string> FindStructuralIndex(FileSystem& fs, std::string_view table);

// The decoder of the table's texts: the code page --encoding names, else the one its
// language driver byte names. Nothing, after a line on stderr, for a name iconv lacks.
std::optional<xbase::TextDecoder> OpenDecoder(const TableArgs& args, const xbase::DbfFile& table);

// Tells the index which of its tags hold dates or numbers (as 8-byte ordered doubles), as
// their expressions give them; the file itself does not say.
void TypeTags(xbase::CompoundIndex& index, const xbase::DbfFile& table);

// The letter of a tag's key type (C, N, D, L; ? when it cannot be evaluated).
char TagTypeLetter(const xbase::TagInfo& tag, const xbase::DbfFile& table);

// A tag name as the tag directory stores it: upper case.
std::string EngineUpperCaseName(std::string_view name);

// The file beside a table with `extension` (".FPT"): in the case of the table's extension, or
// in the other case when only that exists.
std::string SiblingFilePath(std::string_view table, std::string_view extension);

// The structural index beside a table: same name, extension .CDX (.cdx for a lower-case
// table extension), or the other case when only that exists.
std::string StructuralIndexPath(std::string_view table);

// One line on stderr: the file and what the system says of the failure, or the damage found.
inline void ShowError(const xbase::EngineError& error) {
  switch (error.code) {
    case xbase::kCannotOpen:
      std::fprintf(stderr, "dorva-tool: cannot open %s: %s\n", error.text.c_str(),
                   std::strerror(error.sub_code));
      return;
    case xbase::kCannotCreate:
      std::fprintf(stderr, "dorva-tool: cannot create %s: %s\n", error.text.c_str(),
                   std::strerror(error.sub_code));
      return;
    case xbase::kReadWriteFailed:
      std::fprintf(stderr, "dorva-tool: %s: %s\n", error.text.c_str(),
                   std::strerror(error.sub_code));
      return;
    default:
      std::fprintf(stderr, "dorva-tool: %s\n", error.text.c_str());
  }
}

}  // namespace dorva::tool
