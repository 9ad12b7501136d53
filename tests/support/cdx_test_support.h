// Helpers shared by the compound index tests: the fixtures' expected orders, a record count
// from a table header, real temporary files for the independent reader, and its answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "support/memory_file_system.h"

namespace dorva::xbase::testing {

struct ExpectedTag {
  std::string name;
  bool numeric = false;
  std::vector<KeyEntry> entries;  // keys as stored, in walking order
};

// The tags of an expected-orders.txt, in the order the file lists them.
std::vector<ExpectedTag> ReadExpectedOrders(const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
// A file of the in-memory file system, put or taken as bytes.
void PutFile(MemoryFileSystem& fs, const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> FileBytes(const MemoryFileSystem& fs, const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::uint32_t DbfRecordCount(const std::string& path);

std::vector<std::uint32_t> Records(const std::vector<KeyEntry>& entries);

// Keys of `width` bytes from a few letters, with shared prefixes, blank tails and bytes from
// 0x80 up, each on a record from 1 to `records`; the same seed gives the same keys.
std::vector<KeyEntry> GeneratedKeys(std::size_t count, int width, int letters,
                                    std::uint32_t records, unsigned seed);
// What a sort of index keys must give: (key, record) order, repeats dropped (in a unique
// tag every entry of a key but its first).
std::vector<KeyEntry> SortedDistinct(std::vector<KeyEntry> entries, bool unique);

// A fresh directory under the build tree, emptied first.
std::string ScratchDir(const std::string& name);

struct OracleTag {
  std::string name;
  bool numeric = false;
};
// The record order of each tag as Debian's XBase::Index reads the file; empty on failure.
std::vector<std::vector<std::uint32_t>> XBaseOrders(const std::string& file,
                                                    const std::vector<OracleTag>& tags);

// Walks every page of a file we wrote and checks the layout rules a bulk build must keep
// (exact free bytes, maximal duplicate counts, sibling chains, interior keys, one entry
// size). Returns the problems found, empty when there are none.
std::string CheckBulkLayout(const std::vector<std::uint8_t>& file,
                            const std::vector<bool>& numeric_tags);

}  // namespace dorva::xbase::testing
