#include "text/text_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dorva {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text in a block with `behind` bytes after it, which must never be read as text.
struct Text {
  explicit Text(const Bytes& bytes, std::uint8_t behind = 0x7D) : block(kTextBlockSize, behind) {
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
      {kSoftBreaks,
       {0x41, 0x42, 0x8D, 0x0A, 0x43, 0x44, 0x8D, 0x0A, 0x45, 0x46, 0x0A},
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
      {kBraceMarks,
       {0x7B, 0xFE, 0x61, 0x62, 0xFE, 0x3E, 0x7D},
       {0x7B, 0x3E, 0x61, 0x62, 0xFE, 0xFE, 0x7D}},
      {kBraceMarks, {0x7B, 0xFE, 0x3E, 0x7D}, {0x7B, 0x3E, 0x3E, 0x7D}},
      {kBraceMarks, {0x7B, 0xFE, 0xFE, 0x3E, 0x7D}, {0x7B, 0x3E, 0xFE, 0xFE, 0x7D}},
      {kBraceMarks, {0x7B, 0x7B, 0xFE}, {0x7B, 0x7B, 0x3E}},
      {kBraceMarks, {0xFE, 0x3E, 0x3E, 0x7D}, {0xFE, 0x3E, 0x3E, 0x7D}},
      {kBraceMarks, {0x41, 0x7B}, {0x41, 0x7B}},              // 7B is the last byte; FE lies behind
      {kBraceMarks, {0x41, 0xFE, 0x3E}, {0x41, 0xFE, 0x3E}},  // 7D lies behind
      {kBoth, {0x7B, 0x8D, 0x0A, 0xFE}, {0x7B, 0x3E}},
      {kBoth, {0x48, 0x69, 0x0D, 0x0A}, {0x48, 0x69, 0x0D, 0x0A}},
      {kBoth, {}, {}},
  };
  for (const Case& c : cases) {
    // The bytes behind the text would complete a mark if they were read.
    Text text(c.before,
              c.pass == kBraceMarks && !c.before.empty() && c.before.back() == 0x7B ? 0xFE : 0x7D);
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

// Soft breaks removed one pair at a time, going on from the joined line, for texts made only
// of the bytes that matter (runs such as 8D 8D 0A 0A collapse across the removals).
TEST(TextRepair, SoftBreaksMatchRemovingOnePairAtATime) {
  auto reference = [](Bytes t) {
    std::size_t p = 0;
    while (p < t.size()) {
      while (p < t.size() && t[p] != 0x0A) ++p;
      if (p < t.size()) ++p;
      if (p >= 2 && t[p - 1] == 0x0A && t[p - 2] == 0x8D) {
        p -= 2;
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(p),
                t.begin() + static_cast<std::ptrdiff_t>(p) + 2);
      }
    }
    return t;
  };
  const std::uint8_t alphabet[] = {0x8D, 0x0A, 0x0D, 0x41};
  std::uint32_t seed = 437;
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes(1 + round % 40);
    for (auto& b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = alphabet[(seed >> 16) % 4];
    }
    Text text(bytes, 0x0A);
    RemoveSoftBreaks(text.buffer);
    const Bytes want = reference(bytes);
    ASSERT_EQ(text.Content(), want) << "round " << round;
    ASSERT_EQ(text.buffer.changed, want != bytes) << "round " << round;
  }
}

// The marks rewritten as a plain left-to-right pass over every position would, for texts
// made only of the bytes that matter.
TEST(TextRepair, BraceMarksMatchAPassOverEveryPosition) {
  auto reference = [](Bytes t) {
    for (std::size_t p = 0; p < t.size(); ++p) {
      if (t[p] == 0x7B && p + 1 < t.size() && t[p + 1] == 0xFE) {
        t[p + 1] = 0x3E;
      } else if (t[p] == 0xFE && p + 2 < t.size() && t[p + 1] == 0x3E && t[p + 2] == 0x7D) {
        t[p + 1] = 0xFE;
      }
    }
    return t;
  };
  const std::uint8_t alphabet[] = {0x7B, 0xFE, 0x3E, 0x7D, 0x41};
  std::uint32_t seed = 866;
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes(1 + round % 12);
    for (auto& b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = alphabet[(seed >> 16) % 5];
    }
    Text text(bytes, 0xFE);
    RewriteBraceMarks(text.buffer);
    const Bytes want = reference(bytes);
    ASSERT_EQ(text.Content(), want) << "round " << round;
    ASSERT_EQ(text.buffer.changed, want != bytes) << "round " << round;
  }
}

}  // namespace
}  // namespace dorva
