#include "platform/console/answer_line_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dorva::console {
namespace {

constexpr Key kEnter = Character(kCharEnter);
constexpr Key kEsc = Character(kCharEscape);
constexpr Key kYes = Answer(1);
constexpr Key kNo = Answer(2);
constexpr Key kWhat = Answer(kAnswerNotUnderstood);

// The keys of `input` followed by the end of the input.
std::vector<Key> Decode(std::string_view input, const Charset& charset = Charset::Utf8(),
                        const std::vector<std::string>& answers = {}) {
  AnswerLineDecoder decoder(charset);
  decoder.OfferAnswers(answers);
  for (const char c : input) decoder.Feed(static_cast<std::uint8_t>(c));
  decoder.Pause();
  std::vector<Key> keys;
  while (const auto key = decoder.TakeKey()) keys.push_back(*key);
  return keys;
}

TEST(AnswerLineDecoder, ReadsOneAnswerALine) {
  struct Case {
    std::string input;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"\r", {kEnter}},
      {"\n", {kEnter}},
      {"\r\n", {kEnter}},  // one line end, not two
      {"\n\r", {kEnter, kEnter}},
      {"\r\r", {kEnter, kEnter}},
      {"  \n", {kEnter}},
      {"y\n", {kYes}},
      {"YES\r\n", {kYes}},
      {" Yes \n", {kYes}},
      {"n\n", {kNo}},
      {"No\r", {kNo}},
      {"no", {kNo}},  // the last line needs no line end
      {"nope\n", {kWhat}},
      {"yy\n", {kWhat}},
      {"H\n", {kWhat}},
      {"\xd0\xb4\xd0\xb0\n", {kWhat}},
      {std::string(300, 'y') + "\n", {kWhat}},
      {"", {}},
      {"\x1b[B\n", {Scan(kScanDown), kEnter}},
      {"\x1b[B\x1bOB\r\n", {Scan(kScanDown), Scan(kScanDown), kEnter}},
      {"\x1b\n", {kEsc}},  // a lone Esc answers by itself
      {"\x1b", {kEsc}},
      {"\x1b[B", {Scan(kScanDown)}},
      {"y\nn\n\n", {kYes, kNo, kEnter}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.input), c.keys) << testing::PrintToString(c.input);
  }
}

TEST(AnswerLineDecoder, TakesTheTextOfAnOfferedAnswerInAnyLetterCase) {
  const std::vector<std::string> offered = {"Yes Please.", "No!"};
  struct Case {
    std::string input;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"Yes Please.\n", {kYes}},
      {"  yes please.  \n", {kYes}},
      {"YES PLEASE.\r\n", {kYes}},
      {"No!\n", {kNo}},
      {"no!", {kNo}},
      {"yes please\n", {kWhat}},  // without its full stop it is no answer's text
      {"No !\n", {kWhat}},
      {"y\nNo!\n", {kYes, kNo}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.input, Charset::Utf8(), offered), c.keys)
        << testing::PrintToString(c.input);
  }
  // Code page 866 answers, typed in the terminal's set: upper and lower case Cyrillic agree.
  const std::vector<std::string> russian = {"\x84\xA0", "\x8D\xA5\xE2"};  // "Да", "Нет"
  const Charset koi8 = *Charset::Named("KOI8-R");
  EXPECT_EQ(Decode("\xD0\xB4\xD0\xB0\n", Charset::Utf8(), russian), std::vector<Key>{kYes});
  EXPECT_EQ(Decode("\xEE\xC5\xD4\n", koi8, russian), std::vector<Key>{kNo});        // "Нет"
  EXPECT_EQ(Decode("\xEE\xE5\xF4\n", koi8, russian), std::vector<Key>{kNo});        // "НЕТ"
  EXPECT_EQ(Decode("\xEE\xC5\xD4\n", Charset::Utf8(), russian), std::vector<Key>{kWhat});
}

TEST(AnswerLineDecoder, ReadsALineForTheQuestionAskedWhenItsKeysAreTaken) {
  AnswerLineDecoder decoder;
  for (const char c : std::string_view("No!\nNo!\n")) decoder.Feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decoder.TakeKey(), kWhat);  // nothing offered yet
  decoder.OfferAnswers(std::vector<std::string>{"Yes Please.", "No!"});
  EXPECT_EQ(decoder.TakeKey(), kNo);
}

TEST(AnswerLineDecoder, ResetDropsEveryLineNotYetRead) {
  AnswerLineDecoder decoder;
  for (const char c : std::string_view("y\nn\npartial")) {
    decoder.Feed(static_cast<std::uint8_t>(c));
  }
  decoder.Reset();
  decoder.Pause();
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
  for (const char c : std::string_view("n\n")) decoder.Feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decoder.TakeKey(), kNo);
}

TEST(AnswerLineDecoder, DropsWhatIsLeftOfALineOnceItsDialogHasItsAnswer) {
  AnswerLineDecoder decoder;
  for (const char c : std::string_view("\x1b[B\x1b[B\ny\n")) {
    decoder.Feed(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(decoder.TakeKey(), Scan(kScanDown));  // a notice takes one key...
  decoder.DropRestOfLine();                       // ...and the rest of its line goes
  EXPECT_EQ(decoder.TakeKey(), kYes);
  decoder.DropRestOfLine();
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
}

}  // namespace
}  // namespace dorva::console
