// Opens arbitrary bytes as a compound index, walks every tag, and for a file that reads
// cleanly adds a key, flushes and walks the rewritten file again.
#include <cstddef>
#include <cstdint>

#include "platform/xbase/compound_index.h"
#include "support/memory_file_system.h"

namespace {
constexpr std::string_view kOwnTag =
    "the tag is one of the index's own, so telling its type cannot fail";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorva::xbase;
  dorva::MemoryFileSystem fs;
  fs.AddFile("FUZZ.CDX", std::string_view(reinterpret_cast<const char*>(data), size));
  auto opened = CompoundIndex::Open(fs, "FUZZ.CDX");
  if (!opened.ok()) return 0;
  CompoundIndex& index = **opened;
  bool all_read = true;
  for (std::size_t i = 0; i < index.Tags().size(); ++i) {
    const TagInfo tag = index.Tags()[i];
    if (i % 2 == 1) dorva::IgnoreResult(index.SetKeyType(tag.name, KeyType::kNumeric), kOwnTag);
    all_read = index.ReadTag(tag.name).ok() && all_read;
  }
  if (!all_read || index.Tags().empty()) return 0;
  const TagInfo first = index.Tags().front();
  dorva::IgnoreResult(
      index.Insert(first.name, {std::string(static_cast<std::size_t>(first.key_length), 'Q'), 1}),
      "a key the tag already holds is refused; the flush and the walk after it are what count");
  if (!index.Flush(false).ok()) return 0;
  auto again = CompoundIndex::Open(fs, "FUZZ.CDX");
  if (!again.ok()) __builtin_trap();  // a file we wrote must open
  // The file does not say which tags hold numeric keys: they are declared as before.
  for (std::size_t i = 0; i < (*again)->Tags().size(); ++i) {
    const TagInfo tag = (*again)->Tags()[i];
    if (i % 2 == 1) dorva::IgnoreResult((*again)->SetKeyType(tag.name, KeyType::kNumeric), kOwnTag);
    if (!(*again)->ReadTag(tag.name).ok()) __builtin_trap();
  }
  return 0;
}
