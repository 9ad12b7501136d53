#include "text/text_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dorva {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text in a block with `behind` bytes after it, which must never be read as text.
struct Text {
  explicit Text(const Bytes& bytes, std::uint8_t behind = 0x7D)
      : block(kTextBlockSize, behind) {
    std::copy(bytes.begin(), bytes.end(), block.begin());
    buffer = {block, static_cast<std::uint16_t>(bytes.size()), false};
  }
  Bytes Content() const { return Bytes(block.begin(), block.begin() + buffer.length); }
  std::vector<std::uint8_t> block;
  TextBuffer buffer;
};

TEST(TextRepair, RepairsEachCaseAsTheMessageReaderExpects) {
  enum Pass { kSoftBreaks, kBraceMarks, kBoth };
  struct Case {
    Pass pass;
    Bytes before;
    Bytes after;
  };
  const Case cases[] = {
      {kSoftBreaks, {0x41, 0x42, 0x8D, 0x0A, 0x43, 0x44, 0x8D, 0x0A, 0x45, 0x46, 0x0A},
       {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x0A}},
      {kSoftBreaks, {0x8D, 0x8D, 0x0A, 0x41}, {0x8D, 0x41}},
      {kSoftBreaks, {0x41, 0x8D, 0x0A}, {0x41}},
      {kSoftBreaks, {0x8D, 0x0A}, {}},
      {kSoftBreaks, {0x8D, 0x0A, 0x0A}, {0x0A}},
      {kSoftBreaks, {0x0A, 0x41}, {0x0A, 0x41}},
      {kSoftBreaks, {0x0A}, {0x0A}},
      {kSoftBreaks, {0x41, 0x8D, 0x0D, 0x0A, 0x42}, {0x41, 0x8D, 0x0D, 0x0A, 0x42}},
      {kSoftBreaks, {0x41, 0x42, 0x8D}, {0x41, 0x42, 0x8D}},
      {kSoftBreaks, {0x8D, 0x0A, 0x8D, 0x0A, 0x8D, 0x0A, 0x41}, {0x41}},
      {kBraceMarks, {0x7B, 0xFE, 0x61, 0x62, 0xFE, 0x3E, 0x7D},
       {0x7B, 0x3E, 0x61, 0x62, 0xFE, 0xFE, 0x7D}},
      {kBraceMarks, {0x7B, 0xFE, 0x3E, 0x7D}, {0x7B, 0x3E, 0x3E, 0x7D}},
      {kBraceMarks, {0x7B, 0xFE, 0xFE, 0x3E, 0x7D}, {0x7B, 0x3E, 0xFE, 0xFE, 0x7D}},
      {kBraceMarks, {0x7B, 0x7B, 0xFE}, {0x7B, 0x7B, 0x3E}},
      {kBraceMarks, {0xFE, 0x3E, 0x3E, 0x7D}, {0xFE, 0x3E, 0x3E, 0x7D}},
      {kBraceMarks, {0x41, 0x7B}, {0x41, 0x7B}},   // 7B is the last byte; FE lies behind
      {kBraceMarks, {0x41, 0xFE, 0x3E}, {0x41, 0xFE, 0x3E}},  // 7D lies behind
      {kBoth, {0x7B, 0x8D, 0x0A, 0xFE}, {0x7B, 0x3E}},
      {kBoth, {0x48, 0x69, 0x0D, 0x0A}, {0x48, 0x69, 0x0D, 0x0A}},
      {kBoth, {}, {}},
  };
  for (const Case& c : cases) {
    // The bytes behind the text would complete a mark if they were read.
    Text text(c.before, c.pass == kBraceMarks && !c.before.empty() && c.before.back() == 0x7B
                            ? 0xFE
                            : 0x7D);
    if (c.pass != kBraceMarks) RemoveSoftBreaks(text.buffer);
    if (c.pass != kSoftBreaks) RewriteBraceMarks(text.buffer);
    const std::string label = ::testing::PrintToString(c.before);
    EXPECT_EQ(text.Content(), c.after) << label;
    EXPECT_EQ(text.buffer.changed, c.after != c.before) << label;
  }
}

TEST(TextRepair, FindLineEndStopsPastTheLineFeedOrAtTheEnd) {
  Text text({0x41, 0x0A, 0x42, 0x43});
  EXPECT_EQ(FindLineEnd(text.buffer, 0), 2);
  EXPECT_EQ(FindLineEnd(text.buffer, 1), 2);
  EXPECT_EQ(FindLineEnd(text.buffer, 2), 4);
}

TEST(TextRepair, DeleteTextByteClosesTheGapAndSetsTheFlag) {
  Text text({0x41, 0x42, 0x43});
  DeleteTextByte(text.buffer, 0);
  EXPECT_EQ(text.Content(), (Bytes{0x42, 0x43}));
  EXPECT_TRUE(text.buffer.changed);
  DeleteTextByte(text.buffer, 1);
  EXPECT_EQ(text.Content(), (Bytes{0x42}));
}

TEST(TextRepair, WorksOnAFullBlock) {
  Bytes bytes(kTextBlockSize, 0x41);
  for (std::size_t i = 80; i + 1 < bytes.size(); i += 81) {
    bytes[i - 1] = 0x8D;
    bytes[i] = 0x0A;
  }
  Text text(bytes);
  RemoveSoftBreaks(text.buffer);
  const Bytes content = text.Content();
  EXPECT_EQ(std::count(content.begin(), content.end(), 0x0A), 0);
  EXPECT_EQ(std::count(content.begin(), content.end(), 0x8D), 0);
  EXPECT_EQ(content.size(), kTextBlockSize - 2 * (kTextBlockSize / 81));
}

}  // namespace
}  // namespace dorva
