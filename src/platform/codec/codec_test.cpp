#include "platform/codec/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "support/codec_test_support.h"
#include "support/message_generator.h"

namespace dorva::codec {
namespace {

using testing::Bytes;
using testing::ExplodeBytes;
using testing::ImplodeBytes;
using testing::ReadFileBytes;

const std::string kVectors = std::string(DORVA_FIXTURES_DIR) + "/vectors/";
const char* const kFolders[] = {"binary4096", "binary1024", "ascii4096", "ascii2048"};
const char* const kNames[] = {"empty",      "one_byte", "short_en", "ru_cp866", "ru_cp866_lf",
                              "softbreaks", "text_70k", "runs",     "random"};

class CodecTest : public ::testing::Test {
 protected:
  std::unique_ptr<CodecWorkArea> work_ = ReserveCodecWorkArea();
};

// Takes `accepted` pieces, then refuses every one as a full disk would; counts what it is
// handed.
class RefusingSink : public ByteSink {
 public:
  explicit RefusingSink(int accepted) : accepted_(accepted) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    ++calls;
    if (calls > accepted_) return Status::OsError(ENOSPC);
    taken.insert(taken.end(), bytes.begin(), bytes.end());
    return Status::Ok();
  }
  int calls = 0;
  Bytes taken;

 private:
  int accepted_;
};

TEST_F(CodecTest, ARefusingSinkStopsBothDirectionsAtOnce) {
  const Bytes text = ReadFileBytes(kVectors + "binary4096/text_70k.txt");
  const Bytes stream = ImplodeBytes(text, *work_);
  for (int accepted : {0, 1}) {
    MemorySource source(stream);
    RefusingSink sink(accepted);
    EXPECT_EQ(Explode(source, sink, *work_), ExplodeEnd::kOutputRefused) << accepted;
    EXPECT_EQ(sink.calls, accepted + 1);
    EXPECT_TRUE(std::equal(sink.taken.begin(), sink.taken.end(), text.begin()));

    MemorySource plain(text);
    RefusingSink out(accepted);
    const Status imploded = Implode(plain, out, *work_, {});
    EXPECT_FALSE(imploded.ok()) << accepted;
    EXPECT_EQ(imploded.os_error(), ENOSPC) << "the sink's own failure";
    EXPECT_EQ(out.calls, accepted + 1);
    EXPECT_TRUE(std::equal(out.taken.begin(), out.taken.end(), stream.begin()));
  }
  // The work area serves a whole stream again after a stopped one.
  EXPECT_EQ(ImplodeBytes(text, *work_), stream);
}

TEST_F(CodecTest, ExplodesEveryGoodVector) {
  for (const char* folder : kFolders) {
    for (const char* name : kNames) {
      const std::string stem = kVectors + folder + "/" + name;
      const auto result = ExplodeBytes(ReadFileBytes(stem + ".pk"), *work_);
      EXPECT_EQ(result.end, ExplodeEnd::kEndCode) << stem;
      EXPECT_EQ(result.text, ReadFileBytes(stem + ".txt")) << stem;
    }
  }
}

TEST_F(CodecTest, ExplodesInOneBytePieces) {
  const std::string stem = kVectors + "ascii4096/text_70k";
  const auto result = ExplodeBytes(ReadFileBytes(stem + ".pk"), *work_, 1);
  EXPECT_EQ(result.end, ExplodeEnd::kEndCode);
  EXPECT_EQ(result.text, ReadFileBytes(stem + ".txt"));
}

// How the output of a damaged stream relates to the text it came from.
enum class Output { kNone, kPrefix, kWhole, kAnyPrefix };

TEST_F(CodecTest, ReportsHowDamagedStreamsEnd) {
  const Bytes short_en = ReadFileBytes(kVectors + "binary4096/short_en.txt");
  const Bytes ru = ReadFileBytes(kVectors + "ascii4096/ru_cp866.txt");
  const Bytes one = {'A'};
  struct Case {
    const char* file;
    ExplodeEnd end;
    Output output;
    const Bytes* original;
    std::size_t min_prefix;
  };
  const Case cases[] = {
      {"truncated_half", ExplodeEnd::kInputExhausted, Output::kPrefix, &short_en, 288},
      {"truncated_half_ascii", ExplodeEnd::kInputExhausted, Output::kPrefix, &ru, 645},
      {"truncated_last_byte", ExplodeEnd::kInputExhausted, Output::kWhole, &short_en, 0},
      {"bad_header_02_06", ExplodeEnd::kBadHeader, Output::kNone, nullptr, 0},
      {"bad_header_00_07", ExplodeEnd::kBadHeader, Output::kNone, nullptr, 0},
      {"bad_header_00_03", ExplodeEnd::kBadHeader, Output::kNone, nullptr, 0},
      {"len1_00", ExplodeEnd::kInputExhausted, Output::kNone, nullptr, 0},
      {"len2_00_06", ExplodeEnd::kInputExhausted, Output::kNone, nullptr, 0},
      {"len3_00_06_01", ExplodeEnd::kInputExhausted, Output::kNone, nullptr, 0},
      {"len4_empty_binary", ExplodeEnd::kEndCode, Output::kNone, nullptr, 0},
      {"len4_empty_ascii1024", ExplodeEnd::kEndCode, Output::kNone, nullptr, 0},
      {"len4_truncated", ExplodeEnd::kInputExhausted, Output::kAnyPrefix, &one, 0},
      {"distance_too_far", ExplodeEnd::kDamaged, Output::kWhole, &one, 0},
      {"copy_first", ExplodeEnd::kDamaged, Output::kNone, nullptr, 0},
      {"trailing_garbage", ExplodeEnd::kEndCode, Output::kWhole, &short_en, 0},
      {"trailing_zeros", ExplodeEnd::kEndCode, Output::kWhole, &short_en, 0},
      {"pad_bits_set", ExplodeEnd::kEndCode, Output::kWhole, &short_en, 0},
  };
  for (const Case& c : cases) {
    const auto result = ExplodeBytes(ReadFileBytes(kVectors + "damaged/" + c.file + ".pk"), *work_);
    EXPECT_EQ(result.end, c.end) << c.file;
    const Bytes& text = result.text;
    switch (c.output) {
      case Output::kNone:
        EXPECT_TRUE(text.empty()) << c.file;
        break;
      case Output::kWhole:
        EXPECT_EQ(text, *c.original) << c.file;
        break;
      case Output::kPrefix:
      case Output::kAnyPrefix:
        EXPECT_GE(text.size(), c.min_prefix) << c.file;
        ASSERT_LE(text.size(), c.original->size()) << c.file;
        EXPECT_TRUE(std::equal(text.begin(), text.end(), c.original->begin())) << c.file;
        break;
    }
  }
  // No decoder can see a flipped byte; the text differs from where it was flipped.
  const auto corrupt = ExplodeBytes(ReadFileBytes(kVectors + "damaged/corrupt_byte.pk"), *work_);
  EXPECT_EQ(corrupt.end, ExplodeEnd::kEndCode);
  ASSERT_EQ(corrupt.text.size(), short_en.size());
  EXPECT_TRUE(std::equal(short_en.begin(), short_en.begin() + 185, corrupt.text.begin()));
}

// Every cut of a whole stream gives a prefix of its text that grows with the cut and says
// the input ended; the last bytes of a stream are where the decoder changes its pace.
TEST_F(CodecTest, EveryCutOfAStreamGivesAGrowingPrefix) {
  for (const char* stem : {"binary4096/short_en", "binary4096/runs", "binary1024/softbreaks",
                           "ascii4096/ru_cp866", "ascii2048/short_en", "ascii2048/runs"}) {
    const Bytes text = ReadFileBytes(kVectors + stem + ".txt");
    const Bytes stream = ReadFileBytes(kVectors + stem + ".pk");
    std::size_t previous = 0;
    for (std::size_t cut = 2; cut < stream.size(); ++cut) {
      const auto result = ExplodeBytes(Bytes(stream.begin(), stream.begin() + cut), *work_);
      const std::string label = std::string(stem) + " cut at " + std::to_string(cut);
      ASSERT_EQ(result.end, ExplodeEnd::kInputExhausted) << label;
      ASSERT_LE(result.text.size(), text.size()) << label;
      ASSERT_TRUE(std::equal(result.text.begin(), result.text.end(), text.begin())) << label;
      ASSERT_GE(result.text.size(), previous) << label;
      previous = result.text.size();
    }
  }
}

// Texts that stress the parse: empty, one byte, every length of run around the copy limit,
// incompressible data, and a text over 64 KiB.
std::vector<Bytes> EdgeTexts() {
  std::mt19937 random(866);
  std::vector<Bytes> texts = {{}, {'A'}, {0x00}, {0xFF, 0xFF}, {1, 2, 3}};
  for (std::size_t run : {2, 3, 4, 517, 518, 519, 520, 1036, 1037, 4096, 70000}) {
    texts.push_back(Bytes(run, 'x'));
  }
  Bytes noise(71680);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  texts.push_back(noise);
  Bytes all_values;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all_values.push_back(static_cast<std::uint8_t>(b));
  }
  texts.push_back(all_values);
  Bytes few_letters(20000);
  for (auto& b : few_letters) b = static_cast<std::uint8_t>('a' + random() % 3);
  texts.push_back(few_letters);
  for (const char* name : kNames) {
    texts.push_back(ReadFileBytes(kVectors + "binary4096/" + name + ".txt"));
  }
  return texts;
}

const ImplodeSettings kAllSettings[] = {
    {LiteralCoding::kBinary, DictionarySize::k4096},
    {LiteralCoding::kBinary, DictionarySize::k2048},
    {LiteralCoding::kBinary, DictionarySize::k1024},
    {LiteralCoding::kAscii, DictionarySize::k4096},
    {LiteralCoding::kAscii, DictionarySize::k2048},
    {LiteralCoding::kAscii, DictionarySize::k1024},
};

TEST_F(CodecTest, ImplodedTextsExplodeBackInEverySetting) {
  const auto texts = EdgeTexts();
  for (const ImplodeSettings settings : kAllSettings) {
    for (const Bytes& text : texts) {
      const Bytes stream = ImplodeBytes(text, *work_, settings);
      const std::string label = std::to_string(static_cast<int>(settings.coding)) + "/" +
                                std::to_string(static_cast<int>(settings.dictionary)) + "/" +
                                std::to_string(text.size());
      ASSERT_GE(stream.size(), 4u) << label;
      EXPECT_EQ(stream[0], static_cast<int>(settings.coding)) << label;
      EXPECT_EQ(1024 << (stream[1] - 4), static_cast<int>(settings.dictionary)) << label;
      const auto back = ExplodeBytes(stream, *work_);
      EXPECT_EQ(back.end, ExplodeEnd::kEndCode) << label;
      EXPECT_EQ(back.text, text) << label;
      if (settings.coding == LiteralCoding::kBinary) {
        EXPECT_LE(stream.size(), MaxBinaryImplodeSize(text.size())) << label;
      }
    }
  }
}

TEST_F(CodecTest, EmptyTextImplodesToTheFourByteStream) {
  EXPECT_EQ(ImplodeBytes({}, *work_), (Bytes{0x00, 0x06, 0x01, 0xFF}));
}

TEST_F(CodecTest, OutputDependsOnlyOnTheInput) {
  const Bytes text = ReadFileBytes(kVectors + "binary4096/text_70k.txt");
  const Bytes other = ReadFileBytes(kVectors + "binary4096/ru_cp866.txt");
  const Bytes first = ImplodeBytes(text, *work_);
  ImplodeBytes(other, *work_);
  EXPECT_EQ(ImplodeBytes(text, *work_, {}, 7), first);
  EXPECT_EQ(ImplodeBytes(text, *ReserveCodecWorkArea()), first);
}

TEST_F(CodecTest, EveryGeneratedMessageRoundTrips) {
  for (int i = 0; i < 2000; ++i) {
    const std::string message = test_support::GenerateMessage(test_support::kMessageSeed, i);
    const Bytes text(message.begin(), message.end());
    const auto back = ExplodeBytes(ImplodeBytes(text, *work_), *work_);
    ASSERT_EQ(back.end, ExplodeEnd::kEndCode) << i;
    ASSERT_EQ(back.text, text) << i;
  }
}

// Over the texts of a corpus given at configure time (-DDORVA_CORPUS=DIR, the texts in
// DIR/messages).
TEST_F(CodecTest, EveryCorpusMessageRoundTrips) {
  if (std::string(DORVA_CORPUS).empty()) GTEST_SKIP() << "skipped: no corpus (-DDORVA_CORPUS=DIR)";
  const auto folder = std::filesystem::path(DORVA_CORPUS) / "messages";
  int texts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("msg") || !name.ends_with(".txt")) continue;
    const Bytes text = ReadFileBytes(entry.path().string());
    const auto back = ExplodeBytes(ImplodeBytes(text, *work_), *work_);
    ASSERT_EQ(back.end, ExplodeEnd::kEndCode) << name;
    ASSERT_EQ(back.text, text) << name;
    ++texts;
  }
  EXPECT_GT(texts, 0) << "no msgNNNN.txt in " << folder;
}

}  // namespace
}  // namespace dorva::codec
