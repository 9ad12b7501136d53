#include "platform/xbase/cdx_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase::cdx {

// Binary fields, from the start of the header.
//   0 root offset, 4 first free page (0 = none), 8 counter (0), 12 key length (LE16),
//   14 options, 15 signature, 502 descending flag, 504/506 start and length (with its NUL)
//   of the FOR expression in the pool, 508/510 the same for the key expression. Between 24
//   and 502 the bytes are zero but for the collation sequence Visual FoxPro may name there.
// The pool is the second half: key expression, NUL, FOR expression, NUL, zero fill.
namespace {
constexpr int kKeyLengthAt = 12;
constexpr int kOptionsAt = 14;
constexpr int kSignatureAt = 15;
constexpr int kDescendingAt = 502;
constexpr int kForStartAt = 504;
constexpr int kForLengthAt = 506;
constexpr int kKeyStartAt = 508;
constexpr int kKeyLengthInPoolAt = 510;
constexpr int kPoolAt = 512;
constexpr int kPoolSize = 512;
constexpr int kReservedFrom = 24;

// The collation sequences Visual FoxPro's SET COLLATE names.
constexpr std::string_view kCollationNames[] = {
    "ARABIC",  "CZECH",    "DUTCH",  "GENERAL", "GERMAN", "GREEK",   "HEBREW", "HUNGARY",
    "ICELAND", "JAPANESE", "KOREAN", "MACHINE", "NORDAN", "PINYIN",  "POLISH", "RUSSIAN",
    "SLOVAK",  "SPANISH",  "STROKE", "SWEFIN",  "THAI",   "TURKISH", "UNIQWT"};

// A collation name standing alone (NUL before and after it) in the reserved bytes.
Collation FindCollation(std::span<const std::uint8_t> bytes) {
  const std::string_view reserved(reinterpret_cast<const char*>(bytes.data()) + kReservedFrom,
                                  kDescendingAt - kReservedFrom);
  for (std::string_view name : kCollationNames) {
    for (std::size_t at = reserved.find(name); at != std::string_view::npos;
         at = reserved.find(name, at + 1)) {
      const bool alone = (at == 0 || reserved[at - 1] == '\0') &&
                         at + name.size() < reserved.size() && reserved[at + name.size()] == '\0';
      if (alone) return {std::string(name), kReservedFrom + static_cast<int>(at)};
    }
  }
  return {};
}

// An expression of the pool: `length` counts its NUL; text ends at the first NUL.
bool PoolText(std::span<const std::uint8_t> bytes, int start, int length, std::string& text) {
  if (start < 0 || length < 0 || start + length > kPoolSize) return false;
  const auto* first = bytes.data() + kPoolAt + start;
  const auto* end = std::find(first, first + length, 0);
  text.assign(first, end);
  return true;
}
}  // namespace

bool TagHeader::unique() const { return (options & kOptionUnique) != 0; }

Result<TagHeader> ParseTagHeader(std::span<const std::uint8_t> bytes) {
  auto damaged = [](std::string problem) { return Damaged(kDamagedIndex, std::move(problem)); };
  const std::uint8_t* p = bytes.data();
  TagHeader header;
  header.root = Le32(p);
  header.key_length = Le16(p + kKeyLengthAt);
  header.options = p[kOptionsAt];
  header.descending = Le16(p + kDescendingAt) != 0;
  header.collation = FindCollation(bytes);
  if (header.key_length < 1 || header.key_length > kMaxKeyLength) {
    return damaged("key length " + std::to_string(header.key_length) + " out of range");
  }
  if (header.root % kPageSize != 0 || header.root < kHeaderSize) {
    return damaged("root page offset " + std::to_string(header.root) + " invalid");
  }
  if (!PoolText(bytes, Le16(p + kKeyStartAt), Le16(p + kKeyLengthInPoolAt),
                header.key_expression) ||
      !PoolText(bytes, Le16(p + kForStartAt), Le16(p + kForLengthAt), header.for_expression)) {
    return damaged("expression pool bounds out of range");
  }
  if (header.key_expression.size() + header.for_expression.size() + 2 > std::size_t{kPoolSize}) {
    return damaged("expressions overlap in the pool");
  }
  return header;
}

void WriteTagHeader(const TagHeader& header, std::span<std::uint8_t> bytes) {
  std::uint8_t* p = bytes.data();
  std::memset(p, 0, kHeaderSize);
  PutLe32(p, header.root);
  PutLe16(p + kKeyLengthAt, static_cast<std::uint32_t>(header.key_length));
  p[kOptionsAt] = header.options;
  p[kSignatureAt] = kSignature;
  PutLe16(p + kDescendingAt, header.descending ? 1 : 0);
  const auto key_size = static_cast<std::uint32_t>(header.key_expression.size());
  const auto for_size = static_cast<std::uint32_t>(header.for_expression.size());
  PutLe16(p + kForStartAt, key_size + 1);
  PutLe16(p + kForLengthAt, for_size + 1);
  PutLe16(p + kKeyStartAt, 0);
  PutLe16(p + kKeyLengthInPoolAt, key_size + 1);
  std::memcpy(p + kPoolAt, header.key_expression.data(), key_size);
  std::memcpy(p + kPoolAt + key_size + 1, header.for_expression.data(), for_size);
  const std::string& collation = header.collation.name;
  if (!collation.empty() && header.collation.at >= kReservedFrom &&
      header.collation.at + static_cast<int>(collation.size()) < kDescendingAt) {
    std::memcpy(p + header.collation.at, collation.data(), collation.size());
  }
}

}  // namespace dorva::xbase::cdx
