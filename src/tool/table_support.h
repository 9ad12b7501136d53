// What the table commands of dorva-tool share: their argument reading, the finding of a
// table's structural index, and the one way an error is shown:
// "dorva-tool COMMAND: FILE: reason".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.h"
#include "platform/files/file_system.h"
#include "platform/xbase/code_page.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/engine_error.h"

namespace dorva::tool {

inline constexpr int kToolOk = 0;
inline constexpr int kToolFault = 1;  // a fault found, or bad usage
inline constexpr int kToolFileError = 2;

// The words of a command: its operands and the options it was given, each once.
struct CommandLine {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // name (as spelled), value
  bool help = false;

  bool Has(std::string_view option) const;
  // The value of an option that takes one; empty when not given.
  std::string Value(std::string_view option) const;
};

// One option a command takes: its spellings ("-o", "--output") and whether a value follows.
struct OptionSpec {
  std::string_view short_name;  // may be empty
  std::string_view long_name;
  bool takes_value = false;
};

// Reads the words against the options a command takes; -h/--help are always known, and a
// long option's value may follow it or be joined with '='. An error text for anything else.
// Options are stored under their long name.
std::optional<CommandLine> ReadCommandLine(Args args, std::span<const OptionSpec> specs,
                                           std::string& error);

// A usage mistake of `command`: what is wrong, its usage line, and where the help is; 1.
int BadCommandUsage(std::string_view command, std::string_view complaint, std::string_view help);

// The file beside a table with `extension` (".FPT"): in the case of the table's extension, or
// in the other case when only that exists.
std::string SiblingFilePath(std::string_view table, std::string_view extension);

// Whether an output file is written where it is rather than under a draft name: a device or
// a pipe (/dev/null, /dev/stdout) is no file to replace.
bool IsSpecialFile(const std::string& path);

// The structural index beside a table: same name, extension .CDX (.cdx for a lower-case
// table extension), or the other case when only that exists.
std::string StructuralIndexPath(std::string_view table);

// "FILE: reason" for an error of the engine: the system's words for a failed call, the
// damage found otherwise.
std::string ErrorReason(const Status& error);
std::string IndexErrorReason(std::string_view path, const Status& error);

// The structural index beside a table, found whatever the letter case of its name; nothing
// when there is none.
std::optional<std::string> FindIndexBeside(FileSystem& fs, std::string_view table);

// The decoder of a table's texts: the code page `encoding` names, else the one its language
// driver byte names. Nothing, after a line on stderr, for a name iconv lacks.
std::optional<xbase::TextDecoder> OpenDecoder(std::string_view command, const std::string& encoding,
                                              const xbase::DbfFile& table);

// Tells the index which of its tags hold dates or numbers (as 8-byte ordered doubles), as
// their expressions give them; the file itself does not say.
void TypeTags(xbase::CompoundIndex& index, const xbase::DbfFile& table);

// The letter of a tag's key type (C, N, D, L; ? when it cannot be evaluated).
char TagTypeLetter(const xbase::TagInfo& tag, const xbase::DbfFile& table);

// The error line on stderr.
void ShowError(std::string_view command, const Status& error);
void ShowReason(std::string_view command, const std::string& reason);

}  // namespace dorva::tool
