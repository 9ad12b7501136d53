#include "platform/xbase/cdx_keys.h"

#include <bit>

namespace dorva::xbase {

std::string NumericKey(double value) {
  if (value == 0) value = 0;  // -0 sorts as 0
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

}  // namespace dorva::xbase
