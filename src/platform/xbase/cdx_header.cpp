#include "platform/xbase/cdx_header.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/engine_error.h"

namespace dorva::xbase::cdx {

// Binary fields, from the start of the header.
//   0 root offset, 4 first free page (0 = none), 8 counter (0), 12 key length (LE16),
//   14 options, 15 signature, 502 descending flag, 504/506 start and length (with its NUL)
//   of the FOR expression in the pool, 508/510 the same for the key expression.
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
}

}  // namespace dorva::xbase::cdx
