#include "text/message_text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "support/codec_test_support.h"
#include "text/text_repair.h"

namespace dorva {
namespace {

using codec::ExplodeEnd;
using codec::testing::Bytes;
using codec::testing::ReadFileBytes;

const std::string kVectors = std::string(DORVA_FIXTURES_DIR) + "/vectors/";

// The memo fields of one record.
class FakeMemoPort : public MemoPort {
 public:
  Result<std::size_t> MemoRead(std::string_view field, std::span<std::uint8_t> buffer) override {
    if (!read_failure.ok()) return read_failure;
    const Bytes& memo = memos[std::string(field)];
    const std::size_t n = std::min(buffer.size(), memo.size());
    std::copy_n(memo.begin(), n, buffer.begin());
    return n;
  }
  Result<std::uint32_t> MemoLength(std::string_view field) override {
    if (!size_failure.ok()) return size_failure;
    return static_cast<std::uint32_t>(memos[std::string(field)].size());
  }
  void MemoWrite(std::string_view field, std::span<const std::uint8_t> bytes) override {
    memos[std::string(field)] = Bytes(bytes.begin(), bytes.end());
    ++writes;
  }
  std::map<std::string, Bytes> memos;
  int writes = 0;
  Status read_failure;  // every read fails with it when set
  Status size_failure;  // every length asked for fails with it when set
};

class MessageTextTest : public ::testing::Test {
 protected:
  Bytes Text() const { return Bytes(text_->text().block.begin(),
                                    text_->text().block.begin() + text_->text().length); }
  Bytes Implode(const Bytes& text, codec::ImplodeSettings settings = {}) {
    auto work = codec::ReserveCodecWorkArea();
    return codec::testing::ImplodeBytes(text, *work, settings);
  }

  std::unique_ptr<MessageText> text_ = MessageText::Create();
  FakeMemoPort old_;
  FakeMemoPort new_;
};

TEST_F(MessageTextTest, CreateFailsCleanlyWhenTheBlocksCannotBeHad) {
  EXPECT_EQ(MessageText::Create([] { return std::unique_ptr<MessageBlocks>(); }), nullptr);
}

TEST_F(MessageTextTest, ShortEmptyAndUnreadableMemosGiveNoText) {
  const Bytes one_byte = ReadFileBytes(kVectors + "binary4096/one_byte.pk");
  struct Case {
    const char* label;
    Bytes memo;
    ExplodeEnd end;
  };
  const Case cases[] = {
      {"no memo", {}, ExplodeEnd::kInputExhausted},
      {"1 byte", {0x00}, ExplodeEnd::kInputExhausted},
      {"2 bytes", {0x00, 0x06}, ExplodeEnd::kInputExhausted},
      {"3 bytes", {0x00, 0x06, 0x01}, ExplodeEnd::kInputExhausted},
      {"empty text", {0x00, 0x06, 0x01, 0xFF}, ExplodeEnd::kEndCode},
      {"4 bytes cut", Bytes(one_byte.begin(), one_byte.begin() + 4), ExplodeEnd::kInputExhausted},
      {"02 06", ReadFileBytes(kVectors + "damaged/bad_header_02_06.pk"), ExplodeEnd::kBadHeader},
      {"00 07", ReadFileBytes(kVectors + "damaged/bad_header_00_07.pk"), ExplodeEnd::kBadHeader},
  };
  for (const Case& c : cases) {
    old_.memos["TEXT"] = c.memo;
    text_->text().changed = true;
    const ExplodedMemo load = text_->ExplodeMemoIntoText(old_, "TEXT").value();
    EXPECT_EQ(text_->text().length, 0) << c.label;
    EXPECT_FALSE(text_->text().changed) << c.label;
    EXPECT_EQ(load.stored_length, c.memo.size()) << c.label;
    EXPECT_EQ(load.end, c.end) << c.label;
    EXPECT_EQ(load.Clean(), c.end == ExplodeEnd::kEndCode) << c.label;
    EXPECT_TRUE(std::equal(text_->memo().begin(), text_->memo().end(), c.memo.begin()))
        << c.label;
  }
}

TEST_F(MessageTextTest, EveryCodingAndDictionaryIsReadAndStoredAsBinary4096) {
  for (const char* folder : {"ascii4096", "ascii2048", "binary1024", "binary4096"}) {
    const std::string stem = kVectors + folder + "/ru_cp866";
    old_.memos["TEXT"] = ReadFileBytes(stem + ".pk");
    const ExplodedMemo load = text_->ExplodeMemoIntoText(old_, "TEXT").value();
    EXPECT_TRUE(load.Clean()) << folder;
    EXPECT_EQ(Text(), ReadFileBytes(stem + ".txt")) << folder;
    text_->ImplodeTextIntoMemo(new_, "TEXT");
    const Bytes& stored = new_.memos["TEXT"];
    ASSERT_GE(stored.size(), 2u) << folder;
    EXPECT_EQ(stored[0], 0x00) << folder;
    EXPECT_EQ(stored[1], 0x06) << folder;
    const ExplodedMemo again = text_->ExplodeMemoIntoText(new_, "TEXT").value();
    EXPECT_TRUE(again.Clean()) << folder;
    EXPECT_EQ(Text(), ReadFileBytes(stem + ".txt")) << folder;
  }
}

TEST_F(MessageTextTest, AMemoThatCannotBeReadHandsItsErrorBackAndLeavesNoText) {
  old_.memos["TEXT"] = ReadFileBytes(kVectors + "binary4096/softbreaks.pk");
  ASSERT_TRUE(text_->ExplodeMemoIntoText(old_, "TEXT").ok());
  ASSERT_GT(text_->text().length, 0);
  const Status damaged = Status::Engine(1120, 2, "MSG.FPT: memo block 9 runs past the end");
  old_.read_failure = damaged;
  const Result<ExplodedMemo> unread = text_->ExplodeMemoIntoText(old_, "TEXT");
  EXPECT_EQ(unread.status(), damaged);
  EXPECT_EQ(text_->text().length, 0);
  EXPECT_TRUE(text_->memo().empty());

  // At the cap the whole length is asked for; when that fails, so does the load.
  old_.read_failure = Status::Ok();
  old_.memos["TEXT"].assign(kMemoReadCap, 0);
  old_.size_failure = damaged;
  EXPECT_EQ(text_->ExplodeMemoIntoText(old_, "TEXT").status(), damaged);
}

TEST_F(MessageTextTest, AMemoLongerThanTheCapIsReadToItsCap) {
  std::mt19937 random(2);
  Bytes noise(150000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  old_.memos["TEXT"] = Implode(noise);
  ASSERT_GT(old_.memos["TEXT"].size(), kMemoReadCap);
  const ExplodedMemo load = text_->ExplodeMemoIntoText(old_, "TEXT").value();
  EXPECT_EQ(load.stored_length, kMemoReadCap);
  EXPECT_TRUE(load.longer_than_cap);
  EXPECT_EQ(load.end, ExplodeEnd::kInputExhausted);
  EXPECT_FALSE(load.Clean());
  const Bytes text = Text();
  EXPECT_GT(text.size(), 50000u);
  EXPECT_TRUE(std::equal(text.begin(), text.end(), noise.begin()));
}

TEST_F(MessageTextTest, AMemoExactlyAtTheCapIsWhole) {
  std::mt19937 random(3);
  Bytes noise(58000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  Bytes stream = Implode(noise);
  stream.resize(kMemoReadCap, 0);  // zero padding after the end code changes nothing
  old_.memos["TEXT"] = stream;
  const ExplodedMemo load = text_->ExplodeMemoIntoText(old_, "TEXT").value();
  EXPECT_FALSE(load.longer_than_cap);
  EXPECT_TRUE(load.Clean());
  EXPECT_EQ(Text(), noise);
}

TEST_F(MessageTextTest, ATextLongerThanTheBlockIsCutAtTheBlock) {
  const Bytes whole = ReadFileBytes(kVectors + "binary4096/text_70k.txt");
  old_.memos["TEXT"] = ReadFileBytes(kVectors + "binary4096/text_70k.pk");
  const ExplodedMemo load = text_->ExplodeMemoIntoText(old_, "TEXT").value();
  EXPECT_TRUE(load.text_cut);
  EXPECT_EQ(load.end, ExplodeEnd::kEndCode);
  EXPECT_FALSE(load.Clean());
  EXPECT_EQ(Text(), Bytes(whole.begin(), whole.begin() + kTextBlockSize));
}

TEST_F(MessageTextTest, RepairedTextRoundTripsThroughTheMemo) {
  old_.memos["TEXT"] = ReadFileBytes(kVectors + "binary4096/softbreaks.pk");
  ASSERT_TRUE(text_->ExplodeMemoIntoText(old_, "TEXT").ok());
  RemoveSoftBreaks(text_->text());
  RewriteBraceMarks(text_->text());
  ASSERT_TRUE(text_->text().changed);
  const Bytes repaired = Text();
  text_->ImplodeTextIntoMemo(old_, "TEXT");
  EXPECT_TRUE(text_->text().changed);
  EXPECT_EQ(Text(), repaired);
  ASSERT_TRUE(text_->ExplodeMemoIntoText(old_, "TEXT").ok());
  EXPECT_EQ(Text(), repaired);
  EXPECT_FALSE(text_->text().changed);
}

TEST_F(MessageTextTest, AFullBlockOfIncompressibleTextStoresWhole) {
  std::mt19937 random(4);
  for (auto& b : text_->text().block) b = static_cast<std::uint8_t>(random());
  text_->text().length = kTextBlockSize;
  const Bytes text = Text();
  text_->ImplodeTextIntoMemo(new_, "TEXT");
  EXPECT_GT(new_.memos["TEXT"].size(), kTextBlockSize);
  EXPECT_LE(new_.memos["TEXT"].size(), kStreamBufferSize);
  // Longer than the read cap, so only a bigger read gets it all back.
  auto work = codec::ReserveCodecWorkArea();
  const auto back = codec::testing::ExplodeBytes(new_.memos["TEXT"], *work);
  EXPECT_EQ(back.end, ExplodeEnd::kEndCode);
  EXPECT_EQ(back.text, text);
}

TEST_F(MessageTextTest, AnEmptyTextIsStoredAsAStreamThatGivesNoText) {
  text_->text().length = 0;
  text_->ImplodeTextIntoMemo(new_, "TEXT");
  EXPECT_EQ(new_.memos["TEXT"], (Bytes{0x00, 0x06, 0x01, 0xFF}));
  const ExplodedMemo load = text_->ExplodeMemoIntoText(new_, "TEXT").value();
  EXPECT_TRUE(load.Clean());
  EXPECT_EQ(text_->text().length, 0);
}

}  // namespace
}  // namespace dorva
