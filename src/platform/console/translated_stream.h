// UTF-8 text going out in another character set, each character in the set's bytes, '?'
// where the set lacks it: as pieces a writer hands over one after the other, and as a C
// stream the program writes through as before. A character cut between two pieces is
// carried over to the next.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/charset.h"

namespace dorva::console {

class PieceTranslator {
 public:
  explicit PieceTranslator(Charset charset) : charset_(std::move(charset)) {}
  // The piece in the set, without the start of a character it ends in.
  std::string Translate(std::string_view piece);
  // What is left once the text has ended: '?' for a character cut off, or nothing.
  std::string Finish();

 private:
  Charset charset_;
  std::string carried_;
};

// Puts a translating stream in the place of `stream`, writing to its descriptor: standard
// error unbuffered, a terminal line by line, anything else in blocks. The stream replaced is
// flushed first and stays open; closing the new one writes out what it holds. False, with
// `stream` as it was, when that cannot be done.
bool TranslateStream(std::FILE*& stream, const Charset& charset);

}  // namespace dorva::console
