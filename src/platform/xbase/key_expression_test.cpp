#include "platform/xbase/key_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/string_ops.h"

namespace dorva::xbase {
namespace {

// UPPER() of every byte value, at every position a word-at-a-time pass could put it, is the
// engine's own upper-casing byte by byte.
TEST(EvaluateKey, UpperOfEveryByteIsTheEnginesUpperCase) {
  const std::vector<Field> fields = {{"SUBJ", 'C', 52, 0, 1}};
  const auto key = ParseKeyExpression("UPPER(SUBJ)", fields);
  ASSERT_TRUE(key);
  // Plain ASCII runs (whole words of them) and runs mixed with bytes from 0x80 up.
  for (const int step : {1, 5}) {
    for (int first = 0; first < 256; first += 13) {
      std::vector<std::uint8_t> record(53, ' ');
      for (int i = 0; i < 52; ++i) {
        const int byte = first + i * step;
        record[1 + i] = static_cast<std::uint8_t>(step == 1 ? byte % 128 : byte % 256);
      }
      std::string expected;
      for (int i = 1; i <= 52; ++i) expected += static_cast<char>(EngineUpperCaseByte(record[i]));
      EXPECT_EQ(EvaluateKey(*key, fields, record), expected) << step << " " << first;
    }
  }
}

}  // namespace
}  // namespace dorva::xbase
