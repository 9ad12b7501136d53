#include "platform/xbase/cdx_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/xbase/cdx_format.h"

namespace dorva::xbase {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(NumericKey, EncodesAsTheFixturesStoreNumbers) {
  struct Case { double value; const char* hex; };
  for (auto [value, hex] : {Case{-20, "3FCBFFFFFFFFFFFF"}, {2, "C000000000000000"},
                            {0, "8000000000000000"}, {-0.0, "8000000000000000"},
                            {1, "BFF0000000000000"}}) {
    EXPECT_EQ(Hex(NumericKey(value)), hex) << value;
  }
}

TEST(NumericKey, ByteOrderIsNumericOrder) {
  const std::vector<double> values = {-1e300, -76, -20, -9, -0.5, 0, 1e-300, 0.5, 2, 13, 65, 1e300};
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_LT(NumericKey(values[i - 1]), NumericKey(values[i])) << values[i];
  }
}

TEST(LeafBitsFor, MatchesTheSizesEnginesChoose) {
  struct Case { int key_length; std::uint32_t max_record; int count_bits; int entry_bytes; };
  for (auto c : {Case{20, 16383, 5, 3}, {20, 16384, 5, 4}, {52, 4095, 6, 3}, {52, 4096, 6, 4},
                 {8, 65535, 4, 3}, {8, 70000, 4, 4}, {10, 0x65E00, 4, 4}, {240, 300, 8, 4},
                 {240, 70000, 8, 5}, {1, 1, 1, 3}, {100, 0, 7, 3}, {240, 0xFFFFFFFF, 8, 6}}) {
    const auto bits = cdx::LeafBitsFor(c.key_length, c.max_record);
    EXPECT_EQ(bits.count_bits, c.count_bits) << c.key_length;
    EXPECT_EQ(bits.entry_bytes, c.entry_bytes) << c.key_length << " " << c.max_record;
    EXPECT_EQ(bits.record_bits, 8 * bits.entry_bytes - 2 * bits.count_bits);
  }
}

}  // namespace
}  // namespace dorva::xbase
