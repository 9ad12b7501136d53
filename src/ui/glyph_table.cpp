#include "ui/glyph_table.h"

#include "platform/base/cp866.h"

namespace dorva::ui {

namespace {

// The glyphs of the control codes and of 7Fh: a text screen shows them as pictures, and a
// terminal must never receive them as controls.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kDeleteGlyph = 0x2302;

char32_t Picture(std::uint8_t character) {
  if (character < 0x20) return kControlGlyphs[character];
  if (character == 0x7F) return kDeleteGlyph;
  return Cp866ToUnicode(character);
}

// Box drawing (2500h-257Fh) and block elements (2580h-259Fh) in ASCII; 0 for the rest.
char StandIn(char32_t code_point) {
  switch (code_point) {
    case 0x2500:
      return '-';
    case 0x2550:
      return '=';
    case 0x2502:
    case 0x2551:
      return '|';
    default:
      break;
  }
  if (code_point >= 0x2500 && code_point <= 0x257F) return '+';
  if (code_point >= 0x2580 && code_point <= 0x259F) return '#';
  return 0;
}

}  // namespace

GlyphTable::GlyphTable(const console::Charset& charset, Controls controls) {
  for (int character = 0; character < 256; ++character) {
    const auto byte = static_cast<std::uint8_t>(character);
    const char32_t code_point =
        controls == Controls::kPictures ? Picture(byte) : Cp866ToUnicode(byte);
    std::string bytes = charset.Encode(code_point);
    if (bytes.empty() || bytes.size() > sizeof(Glyph::bytes)) {
      const char stand_in = StandIn(code_point);
      bytes = std::string(1, stand_in != 0 ? stand_in : '?');
    }
    Glyph& glyph = glyphs_[byte];
    bytes.copy(glyph.bytes, bytes.size());
    glyph.size = static_cast<std::uint8_t>(bytes.size());
  }
}

std::string GlyphTable::Text(std::string_view cp866) const {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (const char c : cp866) out += (*this)[static_cast<std::uint8_t>(c)];
  return out;
}

}  // namespace dorva::ui
