#include "platform/base/cp866.h"

#include <gtest/gtest.h>

namespace dorva {
namespace {

TEST(Cp866, MapsLettersAndFramesBothWays) {
  EXPECT_EQ(Cp866ToUtf8("\x80\xAF\xF1"), "Апё");
  EXPECT_EQ(Cp866ToUtf8("\xC9\xCD\xBB\xFE"), "╔═╗■");
  std::string back;
  ASSERT_TRUE(Utf8ToCp866("Ёлки ╔═╗", back));
  EXPECT_EQ(back, "\xF0\xAB\xAA\xA8 \xC9\xCD\xBB");
  for (int b = 0; b < 256; ++b) {
    std::string utf8 = Cp866ToUtf8(std::string(1, static_cast<char>(b)));
    ASSERT_TRUE(Utf8ToCp866(utf8, back)) << b;
    EXPECT_EQ(back, std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_FALSE(Utf8ToCp866("\xE2\x82\xAC", back));  // the euro sign has no byte
  EXPECT_FALSE(Utf8ToCp866("\xD0", back));          // cut sequence
}

TEST(Cp866, ShowsWhatItLacksAsQuestionMarks) {
  EXPECT_EQ(Utf8ToCp866Shown("/home/\xD0\x91\xD0\x90\xD0\x97\xD0\x90"), "/home/\x81\x80\x87\x80");
  EXPECT_EQ(Utf8ToCp866Shown("a\xE2\x82\xAC"
                             "b\xFF"
                             "c\xD0"),
            "a?b?c?");
  EXPECT_EQ(Utf8ToCp866Shown("\xD0"
                             "A"),
            "?A");
}

}  // namespace
}  // namespace dorva
