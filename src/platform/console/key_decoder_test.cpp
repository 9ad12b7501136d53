#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dorva::console {
namespace {

// Each string is one read; an empty one is a pause longer than the Esc wait.
std::vector<Key> Decode(const std::vector<std::string>& reads,
                        const Charset& charset = Charset::Utf8()) {
  KeyDecoder decoder(charset);
  std::vector<Key> keys;
  for (const std::string& read : reads) {
    if (read.empty()) decoder.Pause();
    for (char byte : read) decoder.Feed(static_cast<std::uint8_t>(byte));
    while (const auto key = decoder.TakeKey()) keys.push_back(*key);
  }
  return keys;
}

std::string Describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    out += (key.is_scan_code ? "scan " : "char ") + std::to_string(key.code) + "; ";
  }
  return out;
}

TEST(KeyDecoder, TurnsTerminalInputIntoKeyCodes) {
  const Key up = Scan(72), down = Scan(80), home = Scan(71), end = Scan(79);
  const Key page_up = Scan(73), page_down = Scan(81), enter = Character(13);
  const Key esc = Character(27);
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"xterm cursor keys", {"\x1b[A\x1b[B\x1b[H\x1b[F"}, {up, down, home, end}},
      {"application cursor mode", {"\x1bOA\x1bOB\x1bOH\x1bOF"}, {up, down, home, end}},
      {"numbered keys", {"\x1b[1~\x1b[4~\x1b[5~\x1b[6~"}, {home, end, page_up, page_down}},
      {"rxvt home and end", {"\x1b[7~\x1b[8~"}, {home, end}},
      {"ctrl page keys", {"\x1b[5;5~\x1b[6;5~"}, {Scan(132), Scan(118)}},
      {"rxvt ctrl page keys", {"\x1b[5^\x1b[6^"}, {Scan(132), Scan(118)}},
      {"shift leaves the key as it is", {"\x1b[1;2A\x1b[6;2~\x1b[5$"}, {up, page_down, page_up}},
      {"ctrl on other keys is no key", {"\x1b[1;5A\x1b[1;5H\x1b[4;5~"}, {}},
      {"enter as CR or LF", {"\r\n"}, {enter, enter}},
      {"letters with navigation codes stay characters", {"HPGOIQv"},
       {Character('H'), Character('P'), Character('G'), Character('O'), Character('I'),
        Character('Q'), Character('v')}},
      {"lone Esc after the wait", {"\x1b", ""}, {esc}},
      {"two Esc presses", {"\x1b\x1b", ""}, {esc, esc}},
      {"Esc before a sequence", {"\x1b\x1b[B"}, {esc, down}},
      {"sequence split over reads", {"\x1b", "[", "5", ";5~"}, {Scan(132)}},
      {"sequence split at every byte", {"\x1b", "O", "B"}, {down}},
      {"sequence cut off by the wait", {"\x1b[", "", "A"}, {Character('A')}},
      {"Esc, wait, then a bracket", {"\x1b", "", "[A"}, {esc, Character('['), Character('A')}},
      {"type-ahead in order", {"\x1b[B\x1b[Bx\r\x1b[A"},
       {down, down, Character('x'), enter, up}},
      {"function keys swallowed", {"\x1b[15~\x1bOP\x1b[[A\x1b[2~\x1b[3~z"}, {Character('z')}},
      {"private and unknown sequences swallowed", {"\x1b[?1;2c\x1b[200~\x1b[C"}, {}},
      {"Alt with a key swallowed", {"\x1bxy"}, {Character('y')}},
      {"overlong sequence swallowed whole",
       {"\x1b[" + std::string(40, '1') + "~" + "z"}, {Character('z')}},
      {"control byte breaks a sequence", {"\x1b[1\r"}, {enter}},
      {"UTF-8 letter as code page 866", {"\xD0\xAF\xD1\x91"}, {Character(0x9F), Character(0xF1)}},
      {"UTF-8 letter split over reads", {"\xD0", "\x90"}, {Character(0x80)}},
      {"box drawing character", {"\xE2\x95\x94"}, {Character(0xC9)}},
      {"character code page 866 lacks", {"\xF0\x9F\x98\x80!"}, {Character('!')}},
      {"broken UTF-8 dropped", {"\xD0" "A"}, {Character('A')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Decode(c.reads)), Describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, ReadsLettersInTheTerminalsCharacterSet) {
  struct Case {
    const char* set;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  };
  // "Я" and "ё" are 9Fh and F1h in code page 866.
  const Case cases[] = {
      {"KOI8-R", {"\xF1\xA3\r"}, {Character(0x9F), Character(0xF1), Character(13)}},
      {"KOI8-R", {"\xA5"}, {Character(0xC9)}},  // a box character
      {"CP866", {"\x9F\xF1"}, {Character(0x9F), Character(0xF1)}},
      {"CP1251", {"\xDF\xB8\x1b[B"}, {Character(0x9F), Character(0xF1), Scan(80)}},
      {"ISO-8859-5", {"\xCF\xF1"}, {Character(0x9F), Character(0xF1)}},
      // Bytes that would start a UTF-8 character are letters of their own here: Enter after
      // one is never taken into it.
      {"KOI8-R", {"\xD0\r"}, {Character(0xAF), Character(13)}},
      {"UTF-8", {"\xD0\r"}, {Character(13)}},
      {"UTF-8", {"\xD0\x1b[A"}, {Scan(72)}},
  };
  for (const Case& c : cases) {
    const auto charset = Charset::Named(c.set);
    ASSERT_TRUE(charset) << c.set;
    EXPECT_EQ(Describe(Decode(c.reads, *charset)), Describe(c.keys))
        << c.set << " " << testing::PrintToString(c.reads);
  }
}

TEST(KeyDecoder, ResetDropsWhatIsHeldAndWhatWasNotTaken) {
  KeyDecoder decoder;
  for (const char byte : std::string_view("\x1b[Bx\x1b[")) {
    decoder.Feed(static_cast<std::uint8_t>(byte));
  }
  EXPECT_TRUE(decoder.holding());
  decoder.Reset();
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
  decoder.Feed('A');  // not the end of the sequence dropped
  EXPECT_EQ(decoder.TakeKey(), Character('A'));
}

TEST(KeyDecoder, HoldsBytesOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.holding());
  decoder.Feed(0x1B);
  EXPECT_TRUE(decoder.holding());
  decoder.Feed('[');
  EXPECT_TRUE(decoder.holding());
  decoder.Feed('B');
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(decoder.TakeKey(), Scan(80));
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
  decoder.Pause();  // a pause with nothing held makes no key
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
}

}  // namespace
}  // namespace dorva::console
