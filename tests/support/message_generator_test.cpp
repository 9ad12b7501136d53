// The generated messages stand in for real ones in the codec, repair and conversion tests, so
// they must keep every feature those tests rely on, in every run the same.
#include "support/message_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace dorva::test_support {
namespace {

constexpr int kMessages = 2000;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool Russian(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return (byte >= 0xA0 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xEF);
         }) > 20;
}

// A line quoted as " XY> ".
bool InitialsQuote(const std::string& text) {
  for (std::size_t at = text.find("> "); at != std::string::npos; at = text.find("> ", at + 1)) {
    if (at >= 4 && text.compare(at - 4, 2, "\n ") == 0) return true;
  }
  return false;
}

bool CrLf(const std::string& text) { return Has(text, "\r\n"); }

// Every line feed ends a line the message's way, or is a soft break's.
bool LineEndsAgree(const std::string& text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    const char before = at > 0 ? text[at - 1] : '\0';
    if (before == '\x8D') continue;
    if ((before == '\r') != CrLf(text)) return false;
  }
  return text.ends_with("\n");
}

TEST(MessageGenerator, GivesTheSameTextForTheSameSeedAndIndexAndOthersOtherwise) {
  EXPECT_EQ(GenerateMessage(kMessageSeed, 7), GenerateMessage(kMessageSeed, 7));
  EXPECT_NE(GenerateMessage(kMessageSeed, 7), GenerateMessage(kMessageSeed, 8));
  EXPECT_NE(GenerateMessage(kMessageSeed, 7), GenerateMessage(kMessageSeed + 1, 7));
}

TEST(MessageGenerator, HasTheSizesAndFeaturesOfRealMessages) {
  struct Feature {
    const char* name;
    std::function<bool(const std::string&)> found;
    int at_least;  // messages of 2000
    int count = 0;
  };
  std::vector<Feature> features = {
      {"Russian in code page 866", Russian, 800},
      {"English", [](const std::string& t) { return !Russian(t); }, 800},
      {"CR LF line ends", CrLf, 1200},
      {"bare LF line ends", [](const std::string& t) { return !CrLf(t); }, 400},
      {"kludge lines", [](const std::string& t) { return t.starts_with("\x01MSGID: 2:"); }, 1000},
      {"> quotes", [](const std::string& t) { return Has(t, "\n> "); }, 200},
      {"XY> quotes", InitialsQuote, 200},
      {"SEEN-BY and PATH",
       [](const std::string& t) { return Has(t, "\nSEEN-BY: ") && Has(t, "\n\x01PATH: "); }, 150},
      {"tear and Origin lines",
       [](const std::string& t) { return Has(t, "\n--- ") && Has(t, "\n * Origin: "); }, kMessages},
      {"box drawing", [](const std::string& t) { return Has(t, "\xC9\xCD") && Has(t, "\xCD\xBC"); },
       20},
      {"soft breaks", [](const std::string& t) { return Has(t, "\x8D\n"); }, 30},
      {"line ends that agree", LineEndsAgree, kMessages},
  };
  std::vector<std::size_t> sizes;
  for (int i = 0; i < kMessages; ++i) {
    const std::string text = GenerateMessage(kMessageSeed, i);
    sizes.push_back(text.size());
    for (auto& feature : features) feature.count += feature.found(text) ? 1 : 0;
  }
  for (const auto& feature : features) EXPECT_GE(feature.count, feature.at_least) << feature.name;
  std::sort(sizes.begin(), sizes.end());
  EXPECT_GE(sizes.front(), 200u);
  EXPECT_LE(sizes.back(), 21000u);
  EXPECT_GE(sizes.back(), 15000u);
  EXPECT_GE(sizes[kMessages / 2], 1500u);
  EXPECT_LE(sizes[kMessages / 2], 3000u);
}

}  // namespace
}  // namespace dorva::test_support
