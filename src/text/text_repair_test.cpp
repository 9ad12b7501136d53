#include "text/text_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "text/text_repair_paths.h"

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

// Every form of the passes: the one the processor gets, and each form it could get.
struct Form {
  const char* name;
  void (*soft_breaks)(TextBuffer&);
  void (*brace_marks)(TextBuffer&);
};

std::vector<Form> Forms() {
  std::vector<Form> forms = {
      {"chosen", RemoveSoftBreaks, RewriteBraceMarks},
      {"portable", repair_paths::RemoveSoftBreaksPortable, repair_paths::RewriteBraceMarksPortable},
  };
#if defined(__x86_64__)
  if (repair_paths::WideFormAvailable()) {
    forms.push_back(
        {"wide", repair_paths::RemoveSoftBreaksWide, repair_paths::RewriteBraceMarksWide});
  }
#endif
  return forms;
}

// Soft breaks removed one pair at a time, going on from the joined line.
Bytes RemoveSoftBreaksOnePairAtATime(Bytes t) {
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
}

// The marks rewritten as a plain left-to-right pass over every position would.
Bytes RewriteBraceMarksAtEveryPosition(Bytes t) {
  for (std::size_t p = 0; p < t.size(); ++p) {
    if (t[p] == 0x7B && p + 1 < t.size() && t[p + 1] == 0xFE) {
      t[p + 1] = 0x3E;
    } else if (t[p] == 0xFE && p + 2 < t.size() && t[p + 1] == 0x3E && t[p + 2] == 0x7D) {
      t[p + 1] = 0xFE;
    }
  }
  return t;
}

struct Random {
  std::uint32_t seed;
  std::uint32_t Next(std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 16) % bound;
  }
};

// Short texts of single bytes that matter, drawn evenly.
Bytes ShortText(Random& random, int round, const std::vector<std::uint8_t>& alphabet, int longest) {
  Bytes bytes(static_cast<std::size_t>(1 + round % longest));
  for (auto& b : bytes) b = alphabet[random.Next(static_cast<std::uint32_t>(alphabet.size()))];
  return bytes;
}

// Longer texts built of whole marks and stray bytes, the marks chosen with a probability
// that changes from text to text, so that the wide form meets blocks made only of marks,
// blocks with a few, and blocks where they nest or straddle the block's edge.
Bytes LongText(Random& random, const Bytes& mark, const std::vector<std::uint8_t>& strays) {
  const std::uint32_t percent_marks[] = {50, 90, 99, 100};
  const std::uint32_t marks = percent_marks[random.Next(4)];
  const std::size_t length = 1 + random.Next(300);
  Bytes bytes;
  while (bytes.size() < length) {
    if (random.Next(100) < marks) {
      bytes.insert(bytes.end(), mark.begin(), mark.end());
    } else {
      bytes.push_back(strays[random.Next(static_cast<std::uint32_t>(strays.size()))]);
    }
  }
  bytes.resize(length);
  return bytes;
}

constexpr int kShortRounds = 20000;
constexpr int kLongRounds = 8000;

TEST(TextRepair, SoftBreaksMatchRemovingOnePairAtATime) {
  for (const Form& form : Forms()) {
    Random random{437};
    for (int round = 0; round < kShortRounds + kLongRounds; ++round) {
      const Bytes bytes = round < kShortRounds
                              ? ShortText(random, round, {0x8D, 0x0A, 0x0D, 0x41}, 40)
                              : LongText(random, {0x8D, 0x0A}, {0x8D, 0x0A, 0x0D, 0x41});
      Text text(bytes, 0x0A);
      form.soft_breaks(text.buffer);
      const Bytes want = RemoveSoftBreaksOnePairAtATime(bytes);
      ASSERT_EQ(text.Content(), want) << form.name << " round " << round;
      ASSERT_EQ(text.buffer.changed, want != bytes) << form.name << " round " << round;
    }
  }
}

TEST(TextRepair, BraceMarksMatchAPassOverEveryPosition) {
  const std::vector<std::uint8_t> alphabet = {0x7B, 0xFE, 0x3E, 0x7D, 0x41};
  for (const Form& form : Forms()) {
    Random random{866};
    for (int round = 0; round < kShortRounds + kLongRounds; ++round) {
      const bool opening = round % 2 == 0;
      const Bytes bytes = round < kShortRounds ? ShortText(random, round, alphabet, 12)
                          : opening            ? LongText(random, {0x7B, 0xFE}, alphabet)
                                               : LongText(random, {0xFE, 0x3E, 0x7D}, alphabet);
      Text text(bytes, 0xFE);
      form.brace_marks(text.buffer);
      const Bytes want = RewriteBraceMarksAtEveryPosition(bytes);
      ASSERT_EQ(text.Content(), want) << form.name << " round " << round;
      ASSERT_EQ(text.buffer.changed, want != bytes) << form.name << " round " << round;
    }
  }
}

// A full block of nothing but what the passes change, as the benchmark has it, in each form.
TEST(TextRepair, FullBlocksOfMarksInEveryForm) {
  for (const Form& form : Forms()) {
    Bytes soft(kTextBlockSize);
    Bytes brace(kTextBlockSize);
    for (std::size_t i = 0; i < soft.size(); ++i) {
      soft[i] = i % 2 == 0 ? 0x8D : 0x0A;
      brace[i] = i % 2 == 0 ? 0x7B : 0xFE;
    }
    Text soft_text(soft);
    form.soft_breaks(soft_text.buffer);
    EXPECT_EQ(soft_text.Content(), RemoveSoftBreaksOnePairAtATime(soft)) << form.name;
    Text brace_text(brace);
    form.brace_marks(brace_text.buffer);
    EXPECT_EQ(brace_text.Content(), RewriteBraceMarksAtEveryPosition(brace)) << form.name;
  }
}

}  // namespace
}  // namespace dorva
