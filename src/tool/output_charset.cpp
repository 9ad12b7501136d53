#include "tool/output_charset.h"

#include <cstdio>
#include <optional>

#include "platform/console/translated_stream.h"

namespace dorva::tool {

namespace {

constexpr std::string_view kOption = "--charset";

std::optional<console::Charset> asked;
std::FILE* untranslated_stdout = nullptr;
std::FILE* untranslated_stderr = nullptr;

// The stream is left as it was when no translating stream can be had: the text still goes
// out, in UTF-8.
void Translate(std::FILE*& stream, const console::Charset& charset) {
  if (!charset.is_utf8()) console::TranslateStream(stream, charset);
}

// Closes a translating stream that stands in for `original`; true when nothing was lost.
bool PutBack(std::FILE*& stream, std::FILE* original) {
  if (stream == original) return true;
  const bool written = std::fclose(stream) == 0;
  stream = original;
  return written;
}

}  // namespace

bool TakeCharsetOption(std::vector<std::string_view>& words, std::string& complaint) {
  for (std::size_t i = 0; i < words.size();) {
    const std::string_view word = words[i];
    std::string_view name;
    std::size_t taken = 1;
    if (word == kOption) {
      if (i + 1 == words.size()) {
        complaint = "option '--charset' requires an argument";
        return false;
      }
      name = words[i + 1];
      taken = 2;
    } else if (word.starts_with(kOption) && word[kOption.size()] == '=') {
      name = word.substr(kOption.size() + 1);
    } else {
      ++i;
      continue;
    }
    asked = console::Charset::Named(name);
    if (!asked) {
      complaint = "unknown character set '" + std::string(name) + "' for '--charset'";
      return false;
    }
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                words.begin() + static_cast<std::ptrdiff_t>(i + taken));
  }
  return true;
}

const console::Charset* AskedCharset() { return asked ? &*asked : nullptr; }

void TranslateStandardStreams(Output output) {
  untranslated_stdout = stdout;
  untranslated_stderr = stderr;
  const console::Charset terminal = asked ? *asked : console::Charset::OfLocale();
  Translate(stderr, terminal);
  if (output == Output::kText) Translate(stdout, terminal);
  if (output == Output::kData && asked) Translate(stdout, *asked);
}

bool EndTranslation() {
  if (untranslated_stdout == nullptr) return true;
  const bool written = PutBack(stdout, untranslated_stdout);
  PutBack(stderr, untranslated_stderr);
  return written;
}

}  // namespace dorva::tool
