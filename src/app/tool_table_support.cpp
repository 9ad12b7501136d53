#include "app/tool_table_support.h"

#include <cctype>

#include "platform/files/posix_file_system.h"
#include "platform/xbase/table_paths.h"

namespace dorva::tool {

std::optional<TableArgs> ReadTableArgs(Args args, std::string_view allowed, std::string& error) {
  TableArgs result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word == "--help" || word == "-h") {
      result.help = true;
    } else if (word == "--json" && allowed.find("json") != std::string_view::npos) {
      result.json = true;
    } else if (word == "--tag" && allowed.find("tag") != std::string_view::npos) {
      if (i + 1 == args.size()) {
        error = "--tag needs a tag name";
        return std::nullopt;
      }
      result.tag = std::string(args[++i]);
    } else if (!word.empty() && word[0] == '-') {
      error = "unknown option '" + std::string(word) + "'";
      return std::nullopt;
    } else if (result.table.empty()) {
      result.table = std::string(word);
    } else {
      error = "one table at a time";
      return std::nullopt;
    }
  }
  if (result.table.empty() && !result.help) {
    error = "no table named";
    return std::nullopt;
  }
  return result;
}

std::string SiblingFilePath(std::string_view table, std::string_view extension) {
  const std::string path = xbase::WithDefaultExtension(table, ".DBF");
  const std::string base = xbase::SiblingPath(path, "");
  std::string lower(extension);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  PosixFileSystem fs;
  for (const std::string& candidate :
       {xbase::SiblingPath(path, extension), base + std::string(extension), base + lower}) {
    if (fs.Exists(candidate)) return candidate;
  }
  return xbase::SiblingPath(path, extension);
}

std::string StructuralIndexPath(std::string_view table) { return SiblingFilePath(table, ".CDX"); }

}  // namespace dorva::tool
