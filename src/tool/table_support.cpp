#include "tool/table_support.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files/posix_file_system.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/tag_key.h"

namespace dorva::tool {

bool CommandLine::Has(std::string_view option) const {
  for (const auto& [name, value] : options)
    if (name == option) return true;
  return false;
}

std::string CommandLine::Value(std::string_view option) const {
  for (const auto& [name, value] : options)
    if (name == option) return value;
  return {};
}

std::optional<CommandLine> ReadCommandLine(Args args, std::span<const OptionSpec> specs,
                                           std::string& error) {
  CommandLine line;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (operands_only || word == "-" || !word.starts_with('-')) {
      line.operands.emplace_back(word);
      continue;
    }
    if (word == "--") {
      operands_only = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
      continue;
    }
    std::optional<std::string> joined;
    if (const std::size_t eq = word.find('='); word.starts_with("--") && eq != word.npos) {
      joined = std::string(word.substr(eq + 1));
      word = word.substr(0, eq);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs) {
      if (word == s.long_name || (!s.short_name.empty() && word == s.short_name)) spec = &s;
    }
    if (!spec) {
      error = "unknown option '" + std::string(word) + "'";
      return std::nullopt;
    }
    const std::string name(spec->long_name);
    if (line.Has(name)) {
      error = "option " + name + " given twice";
      return std::nullopt;
    }
    if (!spec->takes_value) {
      if (joined) {
        error = "option " + name + " takes no value";
        return std::nullopt;
      }
      line.options.emplace_back(name, "");
    } else if (joined) {
      line.options.emplace_back(name, *joined);
    } else if (i + 1 < args.size()) {
      line.options.emplace_back(name, std::string(args[++i]));
    } else {
      error = "option " + std::string(word) + " needs a value";
      return std::nullopt;
    }
  }
  return line;
}

int BadCommandUsage(std::string_view command, std::string_view complaint, std::string_view help) {
  const std::string_view usage = help.substr(0, help.find('\n') + 1);
  std::fprintf(stderr, "dorva-tool %.*s: %.*s\n%.*sTry 'dorva-tool %.*s --help' for more.\n",
               static_cast<int>(command.size()), command.data(), static_cast<int>(complaint.size()),
               complaint.data(), static_cast<int>(usage.size()), usage.data(),
               static_cast<int>(command.size()), command.data());
  return kToolFault;
}

std::string SiblingFilePath(std::string_view table, std::string_view extension) {
  const std::string path = xbase::WithDefaultExtension(table, ".DBF");
  PosixFileSystem fs;
  return xbase::FindSibling(fs, path, extension).value_or(xbase::SiblingPath(path, extension));
}

std::optional<std::string> FindIndexBeside(FileSystem& fs, std::string_view table) {
  return xbase::FindSibling(fs, xbase::WithDefaultExtension(table, ".DBF"), ".CDX");
}

std::optional<xbase::TextDecoder> OpenDecoder(std::string_view command, const std::string& encoding,
                                              const xbase::DbfFile& table) {
  const std::string name =
      encoding.empty() ? xbase::CodePageOfDriver(table.language_driver()) : encoding;
  std::optional<xbase::TextDecoder> decoder = xbase::TextDecoder::ForCodePage(name);
  if (!decoder) {
    std::fprintf(stderr, "dorva-tool %.*s: unknown encoding '%s'\n",
                 static_cast<int>(command.size()), command.data(), name.c_str());
  }
  return decoder;
}

void TypeTags(xbase::CompoundIndex& index, const xbase::DbfFile& table) {
  const std::vector<xbase::TagInfo> tags = index.Tags();
  for (const xbase::TagInfo& tag : tags) {
    std::string problem;
    const auto key = xbase::TagKey::For(tag, table, xbase::TableAlias(table.path()), problem);
    if (key && key->key_type() == xbase::KeyType::kNumeric) {
      (void)index.SetKeyType(tag.name, xbase::KeyType::kNumeric);
    }
  }
}

char TagTypeLetter(const xbase::TagInfo& tag, const xbase::DbfFile& table) {
  return xbase::TagTypeLetter(tag, table, xbase::TableAlias(table.path()));
}

bool IsSpecialFile(const std::string& path) {
  std::error_code ignored;
  const auto status = std::filesystem::status(path, ignored);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

std::string StructuralIndexPath(std::string_view table) { return SiblingFilePath(table, ".CDX"); }

std::string ErrorReason(const Status& error) {
  switch (error.code()) {
    case xbase::kCannotOpen:
    case xbase::kCannotCreate:
    case xbase::kReadWriteFailed:
      return error.message() + ": " + std::strerror(error.sub_code());
    default:
      return error.message();
  }
}

std::string IndexErrorReason(std::string_view path, const Status& error) {
  if (error.os_error() != 0) return std::string(path) + ": " + std::strerror(error.os_error());
  const std::string& text = error.message();
  return text.starts_with(path) ? text : std::string(path) + ": " + text;
}

void ShowReason(std::string_view command, const std::string& reason) {
  std::fprintf(stderr, "dorva-tool %.*s: %s\n", static_cast<int>(command.size()), command.data(),
               reason.c_str());
}

void ShowError(std::string_view command, const Status& error) {
  ShowReason(command, ErrorReason(error));
}

}  // namespace dorva::tool
