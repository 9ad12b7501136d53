// A C stream whose UTF-8 text goes out in another character set: the program writes through
// it as before, and each character reaches the descriptor in the set, '?' where the set
// lacks it. A character cut between two writes is carried over to the next.
#pragma once

#include <cstdio>

#include "platform/console/charset.h"

namespace dorva::console {

// Puts a translating stream in the place of `stream`, writing to its descriptor: standard
// error unbuffered, a terminal line by line, anything else in blocks. The stream replaced
// is flushed first; it is closed when the new one is, unless it is standard output or
// standard error, which stay open. False, with `stream` as it was, when that cannot be done.
bool TranslateStream(std::FILE*& stream, const Charset& charset);

}  // namespace dorva::console
