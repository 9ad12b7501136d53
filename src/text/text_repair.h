// The two repairs every message text gets on its way into the new base: lines that end in a
// soft break (8D before the line feed) are joined to the next, and the brace marks 7B FE and
// FE 3E 7D are rewritten to 7B 3E and FE FE 7D. In place, on raw bytes; any change sets the
// change flag, and nothing allocates.
#pragma once

#include <cstdint>

#include "text/text_buffer.h"

namespace dorva {

// The position just past the line feed that ends the line starting at `position`, or the text
// length when no line feed follows.
std::uint16_t FindLineEnd(const TextBuffer& text, std::uint16_t position);

// Removes the byte at `position` (below the text length).
void DeleteTextByte(TextBuffer& text, std::uint16_t position);

void RemoveSoftBreaks(TextBuffer& text);
void RewriteBraceMarks(TextBuffer& text);

// The repairs of a message's text, in their order: soft breaks, then brace marks.
void RepairMessageText(TextBuffer& text);

}  // namespace dorva
