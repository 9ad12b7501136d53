#include "platform/xbase/index_check.h"

#include <algorithm>

#include "platform/xbase/engine_error.h"

namespace dorva::xbase {

namespace {

bool EntryLess(const KeyEntry& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key : a.record < b.record;
}

// What is wrong with one tag's entries, in walking order; empty when nothing is.
std::string TagFault(const TagInfo& tag, std::vector<KeyEntry> entries,
                     std::uint32_t record_count) {
  if (tag.descending) std::reverse(entries.begin(), entries.end());
  std::vector<bool> seen(record_count + 1, false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t record = entries[i].record;
    if (record == 0 || record > record_count) {
      return "names record " + std::to_string(record) + ", past the table's end";
    }
    if (seen[record]) return "holds record " + std::to_string(record) + " twice";
    seen[record] = true;
    if (i > 0 && EntryLess(entries[i], entries[i - 1])) {
      return "record " + std::to_string(record) + " is out of order";
    }
  }
  if (tag.unique || !tag.for_expression.empty()) return {};
  const auto missing = std::find(seen.begin() + 1, seen.end(), false);
  if (missing == seen.end()) return {};
  return "lacks record " + std::to_string(missing - seen.begin());
}

}  // namespace

IndexCondition ExamineIndex(FileSystem& fs, std::string_view path, std::uint32_t record_count) {
  IndexCondition condition;
  auto opened = CompoundIndex::Open(fs, path, OpenMode::kReadOnly);
  if (!opened.ok()) {
    condition.damage = opened.status();
    return condition;
  }
  condition.tags = (*opened)->Tags();
  for (const TagInfo& tag : condition.tags) {
    auto entries = (*opened)->ReadTag(tag.name);
    if (!entries.ok()) {
      condition.damage = entries.status();
      return condition;
    }
    if (const std::string fault = TagFault(tag, std::move(*entries), record_count);
        !fault.empty()) {
      condition.damage =
          Damaged(kDamagedIndex, std::string(path) + ": tag " + tag.name + " " + fault);
      return condition;
    }
  }
  return condition;
}

}  // namespace dorva::xbase
