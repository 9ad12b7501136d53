#include "platform/xbase/table_paths.h"

#include <algorithm>

#include "platform/base/string_ops.h"

namespace dorva::xbase {

namespace {

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t ExtensionStart(std::string_view path) {
  const std::size_t dot = path.rfind('.');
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
  const bool lower = !own.empty() && std::none_of(own.begin(), own.end(), [](char c) {
    return c >= 'A' && c <= 'Z';
  });
  std::string result(path.substr(0, dot));
  for (char c : extension) {
    result += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

std::string UpperCaseFileName(std::string_view path) {
  const std::size_t start = FileNameStart(path);
  return std::string(path.substr(0, start)) + EngineUpperCase(path.substr(start));
}

}  // namespace dorva::xbase
