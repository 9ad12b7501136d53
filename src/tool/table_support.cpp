#include "tool/table_support.h"

#include <algorithm>
#include <cerrno>

#include "platform/xbase/engine_error.h"
#include "platform/xbase/table_paths.h"
#include "platform/xbase/tag_key.h"
#include "tool/values.h"

namespace dorva::tool {

Result<std::string> TablePath(FileSystem& fs, std::string_view name) {
  if (fs.IsDirectory(name)) return Status::OsError(EISDIR, name);
  return xbase::WithDefaultExtension(name, ".DBF");
}

std::string HeaderText(const xbase::DbfFile& table, std::string_view text) {
  std::string utf8;
  const Result<xbase::TextDecoder> decoder = OpenDecoder("", table);
  if (decoder.ok()) {
    AppendAsUtf8(utf8, text, *decoder);
  } else {
    for (const char c : text) utf8 += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  }
  return utf8;
}

std::string SiblingFilePath(FileSystem& fs, std::string_view table, std::string_view extension) {
  const std::string path = xbase::WithDefaultExtension(table, ".DBF");
  return xbase::FindSibling(fs, path, extension).value_or(xbase::SiblingPath(path, extension));
}

std::optional<std::string> FindIndexBeside(FileSystem& fs, std::string_view table) {
  return xbase::FindSibling(fs, xbase::WithDefaultExtension(table, ".DBF"), ".CDX");
}

Result<xbase::TextDecoder> OpenDecoder(const std::string& encoding, const xbase::DbfFile& table) {
  const std::string name =
      encoding.empty() ? xbase::CodePageOfDriver(table.language_driver()) : encoding;
  std::optional<xbase::TextDecoder> decoder = xbase::TextDecoder::ForCodePage(name);
  if (!decoder) return Status::Fault({}, "unknown encoding '" + name + "'");
  return std::move(*decoder);
}

void TypeTags(xbase::CompoundIndex& index, const xbase::DbfFile& table) {
  const std::vector<xbase::TagInfo> tags = index.Tags();
  for (const xbase::TagInfo& tag : tags) {
    const auto key = xbase::TagKey::For(tag, table, xbase::TableAlias(table.path()));
    if (key.ok() && (*key)->key_type() == xbase::KeyType::kNumeric) {
      IgnoreResult(index.SetKeyType(tag.name, xbase::KeyType::kNumeric),
                   "the tag is named by the index itself, so it is there");
    }
  }
}

std::vector<Status> TableFaults(const xbase::TableReader& reader) {
  const xbase::DbfFile& table = reader.table();
  std::vector<Status> faults;
  for (const std::string& fault : table.header_faults()) {
    faults.push_back(Status::Fault(table.path(), fault));
  }
  if (!reader.missing_memo_path().empty()) {
    faults.push_back(Status::Fault(table.path(), "its memo file " + reader.missing_memo_path() +
                                                     " is missing; memos given as null"));
  }
  if (const std::uint32_t past = table.uncounted_records(); past > 0) {
    faults.push_back(Status::Fault(
        table.path(), std::to_string(past) + (past == 1 ? " record" : " records") +
                          " past the header's count of " + std::to_string(table.record_count()) +
                          "; dorva-tool repair counts them"));
  }
  return faults;
}

std::vector<xbase::TagInfo> TagsInFileOrder(const xbase::CompoundIndex& index) {
  std::vector<xbase::TagInfo> tags = index.Tags();
  std::stable_sort(tags.begin(), tags.end(), [](const xbase::TagInfo& a, const xbase::TagInfo& b) {
    return a.header_order < b.header_order;
  });
  return tags;
}

char TagTypeLetter(const xbase::TagInfo& tag, const xbase::DbfFile& table) {
  return xbase::TagTypeLetter(tag, table, xbase::TableAlias(table.path()));
}

std::string StructuralIndexPath(FileSystem& fs, std::string_view table) {
  return SiblingFilePath(fs, table, ".CDX");
}

Status IndexFailure(std::string_view path, const Status& error) {
  if (error.os_error() != 0) return Status::OsError(error.os_error(), path);
  const std::string& text = error.message();
  return xbase::Damaged(xbase::kDamagedIndex,
                        text.starts_with(path) ? text : std::string(path) + ": " + text);
}

}  // namespace dorva::tool
