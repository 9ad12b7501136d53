#include "ui/glyph_table.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::ui {
namespace {

// The double frame corner, a single line, a shade, "Ё", the middle dot and a control code.
constexpr std::uint8_t kCharacters[] = {0xC9, 0xC4, 0xB1, 0xF0, 0xFA, 0x01};

TEST(GlyphTable, GivesEachCharacterInTheSetWithStandInsForBoxesAndShadesAndElseAQuestionMark) {
  struct Case {
    const char* set;
    GlyphTable::Controls controls;
    std::string glyphs[6];
  };
  const Case cases[] = {
      {"UTF-8",
       GlyphTable::Controls::kPictures,
       {"\u2554", "\u2500", "\u2592", "\u0401", "\u00B7", "\u263A"}},
      {"UTF-8",
       GlyphTable::Controls::kAsIs,
       {"\u2554", "\u2500", "\u2592", "\u0401", "\u00B7", "\x01"}},
      {"KOI8-R", GlyphTable::Controls::kPictures, {"\xA5", "\x80", "\x91", "\xB3", "\x9E", "?"}},
      {"CP866", GlyphTable::Controls::kPictures, {"\xC9", "\xC4", "\xB1", "\xF0", "\xFA", "?"}},
      {"CP1251", GlyphTable::Controls::kPictures, {"+", "-", "#", "\xA8", "\xB7", "?"}},
      {"ISO-8859-5", GlyphTable::Controls::kAsIs, {"+", "-", "#", "\xA1", "?", "\x01"}},
  };
  for (const Case& c : cases) {
    const GlyphTable table(*console::Charset::Named(c.set), c.controls);
    for (std::size_t i = 0; i < std::size(kCharacters); ++i) {
      EXPECT_EQ(table[kCharacters[i]], c.glyphs[i]) << c.set << " " << int{kCharacters[i]};
    }
  }
}

TEST(GlyphTable, NeverLeavesACharacterOut) {
  for (const char* set : {"UTF-8", "KOI8-R", "CP866", "CP1251", "ISO-8859-5", "ASCII"}) {
    const GlyphTable table(*console::Charset::Named(set), GlyphTable::Controls::kPictures);
    for (int character = 0; character < 256; ++character) {
      EXPECT_FALSE(table[static_cast<std::uint8_t>(character)].empty()) << set << character;
    }
  }
  const GlyphTable ascii(*console::Charset::Named("ASCII"), GlyphTable::Controls::kAsIs);
  EXPECT_EQ(ascii.Text("\xDA\xC4\xBF \x8F\xE0\xA8\xA2\xA5\xE2"), "+-+ ??????");
}

}  // namespace
}  // namespace dorva::ui
