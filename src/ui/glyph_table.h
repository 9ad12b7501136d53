// How the screen's code page 866 characters go out in a terminal's character set: as the
// set's own character where it has one, box and shade characters as ASCII stand-ins where it
// has none ("+", "-", "|", "#"), and anything else it lacks as "?". On a terminal the control
// codes show as the pictures a text screen gives them; in plain lines they stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/charset.h"

namespace dorva::ui {

class GlyphTable {
 public:
  enum class Controls { kPictures, kAsIs };

  GlyphTable(const console::Charset& charset, Controls controls);

  // The bytes a code page 866 character goes out as; never empty.
  std::string_view operator[](std::uint8_t character) const {
    const Glyph& glyph = glyphs_[character];
    return {glyph.bytes, glyph.size};
  }
  // A code page 866 text as it goes out.
  std::string Text(std::string_view cp866) const;

 private:
  // Held in place, so that a table is copied as one block. No set needs more bytes for one
  // character, shift sequences included, than a glyph holds.
  struct Glyph {
    char bytes[15];
    std::uint8_t size;
  };
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace dorva::ui
