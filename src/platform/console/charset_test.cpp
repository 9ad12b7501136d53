#include "platform/console/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace dorva::console {
namespace {

// U+042F CYRILLIC CAPITAL LETTER YA, U+0451 SMALL IO, U+2554 box double down and right,
// U+2591 light shade, U+263A a smiling face no Cyrillic code page has.
constexpr char32_t kYa = 0x042F, kIo = 0x0451, kCorner = 0x2554, kShade = 0x2591,
                   kFace = 0x263A;

TEST(Charset, EncodesEachCharacterInTheSetsOwnBytesOrNotAtAll) {
  struct Case {
    const char* set;
    std::string ya, io, corner, shade, face;
  };
  const Case cases[] = {
      {"UTF-8", "\xD0\xAF", "\xD1\x91", "\xE2\x95\x94", "\xE2\x96\x91", "\xE2\x98\xBA"},
      {"KOI8-R", "\xF1", "\xA3", "\xA5", "\x90", ""},
      {"CP866", "\x9F", "\xF1", "\xC9", "\xB0", ""},
      {"IBM866", "\x9F", "\xF1", "\xC9", "\xB0", ""},
      {"CP1251", "\xDF", "\xB8", "", "", ""},
      {"ISO-8859-5", "\xCF", "\xF1", "", "", ""},
  };
  for (const Case& c : cases) {
    const auto charset = Charset::Named(c.set);
    ASSERT_TRUE(charset) << c.set;
    EXPECT_EQ(charset->Encode(kYa), c.ya) << c.set;
    EXPECT_EQ(charset->Encode(kIo), c.io) << c.set;
    EXPECT_EQ(charset->Encode(kCorner), c.corner) << c.set;
    EXPECT_EQ(charset->Encode(kShade), c.shade) << c.set;
    EXPECT_EQ(charset->Encode(kFace), c.face) << c.set;
    EXPECT_EQ(charset->Encode('A'), "A") << c.set;
  }
}

TEST(Charset, KnowsOnlyTheNamesIconvKnows) {
  EXPECT_TRUE(Charset::Named("koi8-r"));
  EXPECT_TRUE(Charset::Named("utf8"));
  EXPECT_FALSE(Charset::Named("KOI9-R"));
  EXPECT_FALSE(Charset::Named(""));
  EXPECT_FALSE(Charset::Named("KOI8-R//TRANSLIT"));
  EXPECT_TRUE(Charset::Named("utf8")->is_utf8());
  EXPECT_TRUE(Charset::Named("UTF-8")->is_utf8());
  EXPECT_FALSE(Charset::Named("KOI8-R")->is_utf8());
}

TEST(Charset, TurnsUtf8TextIntoTheSetWithAQuestionMarkForWhatItLacks) {
  const auto koi8 = Charset::Named("KOI8-R");
  ASSERT_TRUE(koi8);
  EXPECT_EQ(koi8->FromUtf8("Directory \"\xD0\x91\xD0\x90\xD0\x97\xD0\x90\""),
            "Directory \"\xE2\xE1\xFA\xE1\"");
  EXPECT_EQ(koi8->FromUtf8("a\xE2\x98\xBA" "b"), "a?b");  // a character the set lacks
  EXPECT_EQ(koi8->FromUtf8("a\xFF" "b"), "a?b");          // a byte that is no UTF-8
  EXPECT_EQ(koi8->FromUtf8("a\xD0" "b"), "a?b");          // a character broken off
  EXPECT_EQ(koi8->FromUtf8("a\xD0"), "a?");               // ... at the end
  const std::string long_text(5000, 'x');
  EXPECT_EQ(koi8->FromUtf8(long_text), long_text);
  EXPECT_EQ(Charset::Utf8().FromUtf8("\xD0\xAF\xFF"), "\xD0\xAF?");
}

TEST(Charset, ReadsTypedBytesOneAtATime) {
  struct Case {
    const char* set;
    std::string bytes;
    std::vector<char32_t> characters;
  };
  const Case cases[] = {
      {"UTF-8", "\xD0\xAF" "a\xD1\x91", {kYa, 'a', kIo}},
      {"UTF-8", "\xD0" "a", {'a'}},        // a broken character is dropped
      {"UTF-8", "\xFF\xE2\x95\x94", {kCorner}},
      {"KOI8-R", "\xF1\xA3\xA5", {kYa, kIo, kCorner}},
      {"CP866", "\x9F\xF1", {kYa, kIo}},
      {"CP1251", "\xDF\xB8", {kYa, kIo}},
      {"ISO-8859-5", "\xCF\xF1", {kYa, kIo}},
  };
  for (const Case& c : cases) {
    const auto charset = Charset::Named(c.set);
    ASSERT_TRUE(charset) << c.set;
    Charset::Reader reader(*charset);
    std::vector<char32_t> read;
    for (const char byte : c.bytes) {
      if (const auto character = reader.Feed(static_cast<std::uint8_t>(byte))) {
        read.push_back(*character);
      }
    }
    EXPECT_EQ(read, c.characters) << c.set << " " << testing::PrintToString(c.bytes);
  }
  Charset::Reader reader(Charset::Utf8());
  EXPECT_EQ(reader.Feed(0xD0), std::nullopt);
  EXPECT_TRUE(reader.holding());
  reader.Reset();
  EXPECT_FALSE(reader.holding());
  EXPECT_EQ(reader.Feed(0xAF), std::nullopt);  // a continuation byte alone is none
  EXPECT_EQ(reader.Feed('x'), char32_t{'x'});
}

// The locale comes from the environment; the test sets it for itself and puts it back.
class LocaleEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, set, value] : saved_) {
      if (set) {
        setenv(name.c_str(), value.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST_F(LocaleEnvironment, TheLocalesSetOrUtf8WhereTheLocaleNamesNone) {
  EXPECT_EQ(Charset::OfLocale().name(), "UTF-8");  // nothing set: the C locale
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(Charset::OfLocale().name(), "UTF-8");
  setenv("LC_ALL", "POSIX", 1);
  EXPECT_EQ(Charset::OfLocale().name(), "UTF-8");
  setenv("LC_ALL", "xx_NOWHERE.KOI8-R", 1);  // a locale that is not there is C
  EXPECT_EQ(Charset::OfLocale().name(), "UTF-8");
}

}  // namespace
}  // namespace dorva::console
