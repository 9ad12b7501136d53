#include "platform/console/translated_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace dorva::console {

namespace {

struct Translation {
  int fd;
  std::FILE* owned;  // closed with the translating stream; null for stdout and stderr
  Charset charset;
  std::string carried;  // the start of a character the last write cut off
};

// The length of `text` without a UTF-8 character cut off at its end.
std::size_t CompleteLength(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

bool WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

ssize_t WriteTranslated(void* cookie, const char* data, std::size_t size) {
  auto& translation = *static_cast<Translation*>(cookie);
  std::string text = std::move(translation.carried);
  text.append(data, size);
  const std::size_t complete = CompleteLength(text);
  translation.carried = text.substr(complete);
  text.resize(complete);
  if (!WriteOut(translation.fd, translation.charset.FromUtf8(text))) return -1;
  return static_cast<ssize_t>(size);
}

int CloseTranslated(void* cookie) {
  auto* translation = static_cast<Translation*>(cookie);
  bool ok = translation->carried.empty() || WriteOut(translation->fd, "?");
  if (translation->owned != nullptr) ok = std::fclose(translation->owned) == 0 && ok;
  delete translation;
  return ok ? 0 : EOF;
}

}  // namespace

bool TranslateStream(std::FILE*& stream, const Charset& charset) {
  if (std::fflush(stream) != 0) return false;
  const int fd = fileno(stream);
  if (fd < 0) return false;
  const bool standard = stream == stdout || stream == stderr;
  auto* translation = new Translation{fd, standard ? nullptr : stream, charset, {}};
  const cookie_io_functions_t functions{nullptr, WriteTranslated, nullptr, CloseTranslated};
  std::FILE* translated = fopencookie(translation, "w", functions);
  if (translated == nullptr) {
    delete translation;
    return false;
  }
  const int buffering = stream == stderr ? _IONBF : isatty(fd) == 1 ? _IOLBF : _IOFBF;
  setvbuf(translated, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  stream = translated;
  return true;
}

}  // namespace dorva::console
