// Every record of a table in turn, read from the file in blocks of about a megabyte: the
// way a whole table is read for its index keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/dbf_file.h"

namespace dorva::xbase {

inline constexpr std::size_t kRecordBlockBytes = std::size_t{1} << 20;

// Calls visit(record, record_number) for records 1 to record_count(), each record deletion
// mark first; the first failed read is returned.
template <typename Visit>
Status ForEachRecord(DbfFile& table, Visit&& visit) {
  const std::size_t length = table.record_length();
  const auto per_read = static_cast<std::uint32_t>(
      std::max<std::size_t>(1, kRecordBlockBytes / std::max<std::size_t>(1, length)));
  const std::uint32_t count = table.record_count();
  std::vector<std::uint8_t> block(std::size_t{std::min(per_read, count)} * length);
  for (std::uint32_t first = 1; first <= count;) {
    const std::uint32_t n = std::min(per_read, count - first + 1);
    const std::span<std::uint8_t> records(block.data(), std::size_t{n} * length);
    if (Status read = table.ReadRecords(first, records); !read.ok()) return read;
    for (std::uint32_t i = 0; i < n; ++i) visit(records.subspan(i * length, length), first + i);
    first += n;
  }
  return Status::Ok();
}

}  // namespace dorva::xbase
