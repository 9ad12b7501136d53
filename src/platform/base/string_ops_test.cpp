/*
 * Checks the text helpers against tables of inputs and expected results. The shared and the engine
 * upper-casing run over the same bytes, so one table shows where they part. The engine's
 * whole-text routines are then held against its single-byte function, which serves as the
 * reference.
 */
#include "platform/base/string_ops.h"

#include <gtest/gtest.h>

namespace dorva {
namespace {

TEST(Trim, RemovesSpacesOnlyAtBothEnds) {
  struct Case { const char* in; const char* out; };
  for (auto [in, out] : {Case{"  a b  ", "a b"}, {"", ""}, {"   ", ""}, {"\tx\t", "\tx\t"},
                         {" \tx ", "\tx"}, {"x", "x"}}) {
    EXPECT_EQ(Trim(in), out) << '"' << in << '"';
  }
}

TEST(Cut, KeepsTheFirstCharactersAndNeverOverflows) {
  EXPECT_EQ(Cut("abcdefghijklmnop", kMaxName), "abcdefghijkl");
  EXPECT_EQ(Cut("abc", kMaxName), "abc");
  EXPECT_EQ(Cut(std::string(300, 'x')).size(), kMaxText);
}

TEST(UpperCase, MapsLatinAndCyrillicSmallLetters) {
  EXPECT_EQ(UpperCase("abz AZ 09"), "ABZ AZ 09");
  // Bytes are kept as int so that a failure prints a number such as f3; a uint8_t would print as a
  // character.
  struct Case { int in; int shared; int engine; };
  // Range ends sit beside their neighbours: AF maps to 8F but B0 stays, and so do the backquote
  // and the brace, next to a and z.
  for (auto [in, shared, engine] :
       {Case{0xA0, 0x80, 0x80}, {0xAF, 0x8F, 0x8F}, {0xE0, 0x90, 0x90}, {0xEF, 0x9F, 0x9F},
        {0xF1, 0xF0, 0xF0}, {0xF3, 0xF3, 0xF2}, {0xF5, 0xF5, 0xF4}, {0xF7, 0xF7, 0xF6},
        {0xF0, 0xF0, 0xF0}, {0xB0, 0xB0, 0xB0}, {0x80, 0x80, 0x80}, {'`', '`', '`'},
        {'{', '{', '{'}}) {
    EXPECT_EQ(UpperCaseByte(static_cast<std::uint8_t>(in)), shared) << std::hex << in;
    EXPECT_EQ(EngineUpperCaseByte(static_cast<std::uint8_t>(in)), engine) << std::hex << in;
  }
}

// Field lookup takes a name already in the engine's capitals as it stands.
TEST(UpperCase, TheEnginesCapitalsAreTheirOwnCapitals) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint8_t upper = EngineUpperCaseByte(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(EngineUpperCaseByte(upper), upper) << std::hex << byte;
  }
}

// Texts of every length up to three words, plain ASCII and with bytes from 0x80 up at every
// place, upper-cased whole (also in place) are upper-cased byte by byte.
TEST(UpperCase, AWholeTextIsUpperCasedAsItsBytesAre) {
  for (std::size_t length = 0; length <= 24; ++length) {
    for (int first = 0; first < 256; first += 7) {
      std::string text, expected;
      for (std::size_t i = 0; i < length; ++i) {
        // A start below 128 wraps at 128 and stays ASCII (126 is followed by 9); a higher one
        // wraps at 256 and mixes both halves (from 133, the byte at i = 12 is 9).
        const auto byte = static_cast<std::uint8_t>((first + 11 * i) % (first < 128 ? 128 : 256));
        text += static_cast<char>(byte);
        expected += static_cast<char>(EngineUpperCaseByte(byte));
      }
      EXPECT_EQ(EngineUpperCase(text), expected) << length << " " << first;
      auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
      // Runs last, since it overwrites the text the call above needs unchanged.
      EngineUpperCaseInto(bytes, text.size(), bytes);
      EXPECT_EQ(text, expected) << length << " " << first;
    }
  }
}

TEST(ToNumber, ReadsWholeNumbersThatReachTheEnd) {
  struct Case { const char* text; std::int32_t value; };
  // The lowest value is written as a subtraction because 2147483648 does not fit an int; as a text
  // without its minus it overflows and gives 0.
  for (auto [text, value] :
       {Case{"0", 0}, {"12", 12}, {"  12", 12}, {"+2", 2}, {"-1", -1}, {"$10", 16}, {"$ff", 255},
        {"-$10", -16}, {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", 0}, {"99999999999", 0}, {"$123456789", 0},
        {"", 0}, {" ", 0}, {"+", 0}, {"$", 0}, {"2x", 0}, {"two", 0}, {"12 ", 0}, {"1 2", 0},
        {"$g", 0}, {"--1", 0}, {"\t1", 0}}) {
    EXPECT_EQ(ToNumber(text), value) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace dorva
