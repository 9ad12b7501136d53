/*
 * Cuts a path where its file name starts and where its extension starts, then joins new pieces at
 * those cuts. Most of this is work on text alone. The search for a neighbouring file also asks the
 * file system, first for the expected name and then, if that is absent, through a directory
 * listing.
 */
#include "platform/xbase/table_paths.h"

#include <algorithm>
#include <vector>

#include "platform/base/string_ops.h"

namespace dorva::xbase {

namespace {

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t ExtensionStart(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A dot before the file name belongs to a directory: /a.b/ORDERS has no extension, so the path's
  // size is returned.
  if (dot == std::string_view::npos || dot < FileNameStart(path)) return path.size();
  return dot;
}

}  // namespace

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  if (ExtensionStart(path) == path.size()) result += extension;
  return result;
}

std::string SiblingPath(std::string_view path, std::string_view extension) {
  const std::size_t dot = ExtensionStart(path);
  const std::string_view own = path.substr(dot);
  // old.dbf with .DBT gives old.dbt, while filters.DBF with .FPT keeps .FPT. A path without an
  // extension takes the new one as given.
  const bool lower = !own.empty() && std::none_of(own.begin(), own.end(),
                                                  [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string result(path.substr(0, dot));
  for (char c : extension) {
    result += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

std::optional<std::string> FindSibling(FileSystem& fs, std::string_view path,
                                       std::string_view extension) {
  const std::string exact = SiblingPath(path, extension);
  if (fs.Exists(exact)) return exact;
  const std::size_t start = FileNameStart(path);
  const std::string directory(path.substr(0, start));
  auto folded = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
  };
  const std::string wanted = folded(exact.substr(start));
  // An empty directory is listed as ".", but the result is still built on the empty prefix, so a
  // bare name stays bare.
  std::vector<std::string> names = fs.ListDirectory(directory.empty() ? "." : directory);
  std::sort(names.begin(), names.end());  // the same choice on every run
  for (const std::string& name : names) {
    if (folded(name) == wanted) return directory + name;
  }
  return std::nullopt;
}

std::string UpperCaseFileName(std::string_view path) {
  const std::size_t start = FileNameStart(path);
  return std::string(path.substr(0, start)) + EngineUpperCase(path.substr(start));
}

}  // namespace dorva::xbase
