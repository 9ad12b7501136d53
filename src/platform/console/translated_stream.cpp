#include "platform/console/translated_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace dorva::console {

namespace {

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

struct Translation {
  int fd;
  PieceTranslator pieces;
};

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
  if (!WriteOut(translation.fd, translation.pieces.Translate({data, size}))) return -1;
  return static_cast<ssize_t>(size);
}

int CloseTranslated(void* cookie) {
  auto* translation = static_cast<Translation*>(cookie);
  const bool written = WriteOut(translation->fd, translation->pieces.Finish());
  delete translation;
  return written ? 0 : EOF;
}

}  // namespace

std::string PieceTranslator::Translate(std::string_view piece) {
  std::string text = std::move(carried_);
  text += piece;
  const std::size_t complete = CompleteLength(text);
  carried_ = text.substr(complete);
  text.resize(complete);
  return charset_.FromUtf8(text);
}

std::string PieceTranslator::Finish() {
  const bool cut_off = !carried_.empty();
  carried_.clear();
  return cut_off ? "?" : "";
}

bool TranslateStream(std::FILE*& stream, const Charset& charset) {
  if (std::fflush(stream) != 0) return false;
  const int fd = fileno(stream);
  if (fd < 0) return false;
  auto* translation = new Translation{fd, PieceTranslator(charset)};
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
