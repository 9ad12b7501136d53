// Our streams through two independent decoders (libstorm's SCompExplode, libdynamite for the
// binary coding), and libstorm's SCompImplode streams through our explode.
#include <StormLib.h>
#include <gtest/gtest.h>
extern "C" {
#include <libdynamite.h>
}

#include <cstring>
#include <random>
#include <string>

#include "platform/codec/codec.h"
#include "support/codec_test_support.h"
#include "support/message_generator.h"

namespace dorva::codec {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;

const std::string kVectors = DORVA_FIXTURES_DIR "/vectors/binary4096/";

// libstorm refuses streams of 4 bytes or fewer, the empty text's among them, and wants an
// output buffer at least as large as the stream.
Bytes StormExplode(const Bytes& stream, std::size_t expected) {
  Bytes out(std::max(expected, stream.size()) + 4096);
  int size = static_cast<int>(out.size());
  if (!SCompExplode(out.data(), &size, const_cast<std::uint8_t*>(stream.data()),
                    static_cast<int>(stream.size()))) {
    return {};
  }
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// libdynamite does not stop on its own at every fault, so its output is capped.
struct DynamiteIo {
  const Bytes* in;
  std::size_t at = 0;
  Bytes out;
  std::size_t cap;
};

Bytes DynamiteExplode(const Bytes& stream, std::size_t expected) {
  DynamiteIo io{&stream, 0, {}, expected + 4096};
  auto reader = [](void* buffer, std::size_t size, void* cookie) -> std::size_t {
    auto* s = static_cast<DynamiteIo*>(cookie);
    const std::size_t n = std::min(size, s->in->size() - s->at);
    std::memcpy(buffer, s->in->data() + s->at, n);
    s->at += n;
    return n;
  };
  auto writer = [](void* buffer, std::size_t size, void* cookie) -> std::size_t {
    auto* s = static_cast<DynamiteIo*>(cookie);
    if (s->out.size() + size > s->cap) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    s->out.insert(s->out.end(), bytes, bytes + size);
    return size;
  };
  if (dynamite_explode(reader, writer, &io) != DYNAMITE_SUCCESS) io.out.push_back('!');
  return io.out;
}

std::vector<Bytes> Texts() {
  std::vector<Bytes> texts;
  for (const char* name : {"empty", "one_byte", "short_en", "ru_cp866", "ru_cp866_lf", "softbreaks",
                           "text_70k", "runs", "random"}) {
    texts.push_back(ReadFileBytes(kVectors + name + ".txt"));
  }
  std::mt19937 random(96);
  Bytes noise(71680);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  texts.push_back(noise);
  for (std::size_t run : {2, 3, 518, 519, 1040, 70000}) texts.push_back(Bytes(run, 0xC4));
  return texts;
}

Bytes GeneratedMessage(int i) {
  const std::string text = test_support::GenerateMessage(test_support::kMessageSeed, i);
  return Bytes(text.begin(), text.end());
}

class OracleTest : public ::testing::Test {
 protected:
  std::unique_ptr<CodecWorkArea> work_ = ReserveCodecWorkArea();
};

TEST_F(OracleTest, OurStreamsDecodeThroughLibstormAndLibdynamite) {
  const ImplodeSettings settings[] = {
      {LiteralCoding::kBinary, DictionarySize::k4096}, {LiteralCoding::kBinary, DictionarySize::k2048},
      {LiteralCoding::kBinary, DictionarySize::k1024}, {LiteralCoding::kAscii, DictionarySize::k4096},
      {LiteralCoding::kAscii, DictionarySize::k2048},  {LiteralCoding::kAscii, DictionarySize::k1024},
  };
  for (const ImplodeSettings s : settings) {
    for (const Bytes& text : Texts()) {
      const Bytes stream = testing::ImplodeBytes(text, *work_, s);
      const std::string label = std::to_string(static_cast<int>(s.coding)) + "/" +
                                std::to_string(static_cast<int>(s.dictionary)) + "/" +
                                std::to_string(text.size());
      if (!text.empty()) {
        EXPECT_EQ(StormExplode(stream, text.size()), text) << label;
      }
      if (s.coding == LiteralCoding::kBinary) {
        EXPECT_EQ(DynamiteExplode(stream, text.size()), text) << label;
      }
    }
  }
}

TEST_F(OracleTest, OurStreamsOfGeneratedMessagesDecodeThroughLibstormAndLibdynamite) {
  for (int i = 0; i < 2000; ++i) {
    const Bytes text = GeneratedMessage(i);
    const Bytes stream = testing::ImplodeBytes(text, *work_);
    ASSERT_EQ(StormExplode(stream, text.size()), text) << i;
    ASSERT_EQ(DynamiteExplode(stream, text.size()), text) << i;
  }
}

// libstorm takes the 4096-byte dictionary, as we do, for texts of 3 KiB and more; over those
// our parse, which weighs every copy by its bits, is the smaller by more than 2%.
TEST_F(OracleTest, OurStreamsOfLongerMessagesAreSmallerThanLibstorms) {
  std::size_t ours = 0;
  std::size_t storm = 0;
  for (int i = 0; i < 2000; ++i) {
    const Bytes text = GeneratedMessage(i);
    if (text.size() < 3072) continue;
    ours += testing::ImplodeBytes(text, *work_).size();
    Bytes stream(text.size() * 2 + 64);
    int size = static_cast<int>(stream.size());
    ASSERT_TRUE(SCompImplode(stream.data(), &size, const_cast<std::uint8_t*>(text.data()),
                             static_cast<int>(text.size())));
    storm += static_cast<std::size_t>(size);
  }
  ASSERT_GT(storm, 0u);
  EXPECT_LE(static_cast<double>(ours), 0.98 * static_cast<double>(storm))
      << ours << " bytes against libstorm's " << storm;
}

TEST_F(OracleTest, LibstormStreamsDecodeThroughOurs) {
  std::vector<Bytes> texts = Texts();
  for (int i = 0; i < 2000; ++i) texts.push_back(GeneratedMessage(i));
  for (const Bytes& text : texts) {
    if (text.empty()) continue;
    Bytes stream(text.size() * 2 + 64);
    int size = static_cast<int>(stream.size());
    ASSERT_TRUE(SCompImplode(stream.data(), &size, const_cast<std::uint8_t*>(text.data()),
                             static_cast<int>(text.size())));
    stream.resize(static_cast<std::size_t>(size));
    const auto back = testing::ExplodeBytes(stream, *work_);
    ASSERT_EQ(back.end, ExplodeEnd::kEndCode) << text.size();
    ASSERT_EQ(back.text, text) << text.size();
  }
}

}  // namespace
}  // namespace dorva::codec
