// The character sets the tool writes in. What the operator reads (reports, dumps, memo texts,
// error lines) goes out in the terminal's set, the locale's unless --charset names one; the
// data it writes for other programs (exports, JSON) stays UTF-8 unless --charset asks for a
// set; bytes (compressed streams, raw memos) are never translated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/charset.h"

namespace dorva::tool {

// Takes "--charset NAME" or "--charset=NAME" out of `words`, wherever it stands. False, with
// `complaint` saying why, for a missing name or one iconv does not know.
bool TakeCharsetOption(std::vector<std::string_view>& words, std::string& complaint);

// The set --charset named; null when it named none.
const console::Charset* AskedCharset();

// What a command writes on standard output.
enum class Output { kText, kData, kBytes };

// Standard error, and standard output as `output` asks, in the sets above, until
// EndTranslation.
void TranslateStandardStreams(Output output);
// Writes out what the translating streams hold and puts the standard streams back; false
// when standard output could not take it all.
bool EndTranslation();

}  // namespace dorva::tool
