#include "platform/console/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

namespace dorva::console {

namespace {

// Code points travel as four little-endian bytes, so no byte order mark is ever involved.
constexpr const char* kCodePoints = "UTF-32LE";

iconv_t Open(const std::string& to, const std::string& from) {
  return iconv_open(to.c_str(), from.c_str());
}

bool Opened(iconv_t handle) { return handle != reinterpret_cast<iconv_t>(-1); }

bool NamesUtf8(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return letters == "UTF8";
}

// What glibc's C and POSIX locales call their set: they name no set of their own.
bool NamesNoSet(std::string_view codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
         codeset == "US-ASCII";
}

// How many bytes of `text` one replacement stands for: a whole UTF-8 character, or a byte
// that starts none, or the start of a character broken off before its last byte.
std::size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size() || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return k;
  }
  return length;
}

}  // namespace

struct Charset::Handle {
  explicit Handle(iconv_t h) : handle(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { iconv_close(handle); }
  iconv_t handle;
};

Charset::Charset(std::string name, std::shared_ptr<Handle> encoder)
    : name_(std::move(name)), utf8_(NamesUtf8(name_)), encoder_(std::move(encoder)) {}

Charset::Charset(const Charset&) = default;
Charset& Charset::operator=(const Charset&) = default;
Charset::Charset(Charset&&) noexcept = default;
Charset& Charset::operator=(Charset&&) noexcept = default;
Charset::~Charset() = default;

std::optional<Charset> Charset::Named(std::string_view name) {
  const std::string set(name);
  // A name with a suffix ("//TRANSLIT") asks iconv for more than a set.
  if (set.empty() || set.find('/') != std::string::npos) return std::nullopt;
  const iconv_t encoder = Open(set, kCodePoints);
  if (!Opened(encoder)) return std::nullopt;
  auto handle = std::make_shared<Handle>(encoder);
  const iconv_t decoder = Open(kCodePoints, set);
  if (!Opened(decoder)) return std::nullopt;
  iconv_close(decoder);
  return Charset(set, std::move(handle));
}

Charset Charset::Utf8() { return *Named("UTF-8"); }

Charset Charset::OfLocale() {
  // The environment's locale is taken up only while its code set is read: messages, numbers
  // and letter classes stay those of the locale the program runs in.
  const char* running = setlocale(LC_ALL, nullptr);
  const std::string kept = running != nullptr ? running : "C";
  if (setlocale(LC_ALL, "") == nullptr) return Utf8();  // a locale that is not there is C
  const std::string codeset = nl_langinfo(CODESET);
  setlocale(LC_ALL, kept.c_str());
  if (NamesNoSet(codeset)) return Utf8();
  auto named = Named(codeset);
  return named ? std::move(*named) : Utf8();
}

std::string Charset::Encode(char32_t code_point) const {
  const char in_bytes[4] = {static_cast<char>(code_point & 0xFF),
                            static_cast<char>((code_point >> 8) & 0xFF),
                            static_cast<char>((code_point >> 16) & 0xFF),
                            static_cast<char>((code_point >> 24) & 0xFF)};
  char out_bytes[16];
  char* in = const_cast<char*>(in_bytes);
  std::size_t in_left = sizeof in_bytes;
  char* out = out_bytes;
  std::size_t out_left = sizeof out_bytes;
  iconv(encoder_->handle, nullptr, nullptr, nullptr, nullptr);
  if (iconv(encoder_->handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    return {};
  }
  // A set with shift states ends the character in the initial state.
  iconv(encoder_->handle, nullptr, nullptr, &out, &out_left);
  return std::string(out_bytes, static_cast<std::size_t>(out - out_bytes));
}

std::string Charset::FromUtf8(std::string_view utf8) const {
  const iconv_t handle = Open(name_, "UTF-8");
  if (!Opened(handle)) return std::string(utf8.size(), '?');
  std::string result;
  char buffer[512];
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t done = iconv(handle, &in, &in_left, &out, &out_left);
    result.append(buffer, static_cast<std::size_t>(out - buffer));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A character the set lacks, a byte that is no UTF-8, or a character cut off at the end.
    const std::size_t skipped = CharacterLength(std::string_view(in, in_left));
    result += '?';
    in += skipped;
    in_left -= skipped;
  }
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(handle, nullptr, nullptr, &out, &out_left);
  result.append(buffer, static_cast<std::size_t>(out - buffer));
  iconv_close(handle);
  return result;
}

struct Charset::Reader::Handle {
  explicit Handle(iconv_t h) : handle(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (Opened(handle)) iconv_close(handle);
  }
  iconv_t handle;
};

Charset::Reader::Reader(const Charset& charset)
    : handle_(std::make_unique<Handle>(Open(kCodePoints, charset.name()))) {}
Charset::Reader::Reader(Reader&&) noexcept = default;
Charset::Reader& Charset::Reader::operator=(Reader&&) noexcept = default;
Charset::Reader::~Reader() = default;

void Charset::Reader::Reset() {
  pending_.clear();
  if (Opened(handle_->handle)) iconv(handle_->handle, nullptr, nullptr, nullptr, nullptr);
}

std::optional<char32_t> Charset::Reader::Feed(std::uint8_t byte) {
  if (!Opened(handle_->handle)) return std::nullopt;
  pending_ += static_cast<char>(byte);
  while (!pending_.empty()) {
    unsigned char code[4];
    char* in = pending_.data();
    std::size_t in_left = pending_.size();
    char* out = reinterpret_cast<char*>(code);
    std::size_t out_left = sizeof code;
    const std::size_t done = iconv(handle_->handle, &in, &in_left, &out, &out_left);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    const auto consumed = static_cast<std::size_t>(in - pending_.data());
    pending_.erase(0, consumed);
    if (out_left == 0) {
      return static_cast<char32_t>(code[0] | (code[1] << 8) | (code[2] << 16) |
                                   (static_cast<char32_t>(code[3]) << 24));
    }
    if (error == EINVAL) return std::nullopt;  // the rest of the character is still to come
    if (error != EILSEQ) {
      if (consumed == 0) return std::nullopt;
      continue;  // a shift sequence, taken in
    }
    // Bytes that are none of the set's: the first is dropped, and what follows it is read.
    pending_.erase(0, 1);
    iconv(handle_->handle, nullptr, nullptr, nullptr, nullptr);
  }
  return std::nullopt;
}

}  // namespace dorva::console
