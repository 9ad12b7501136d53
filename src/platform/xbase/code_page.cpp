#include "platform/xbase/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"

namespace dorva::xbase {

namespace {

struct Driver {
  std::uint8_t byte;
  const char* code_page;
};

// The language drivers of FoxPro and dBASE, by the code page each stands for.
constexpr Driver kDrivers[] = {
    {0x01, "CP437"},
    {0x02, "CP850"},
    {0x03, "CP1252"},
    {0x04, "MACINTOSH"},
    {0x08, "CP865"},
    {0x09, "CP437"},
    {0x0A, "CP850"},
    {0x0B, "CP437"},
    {0x0D, "CP437"},
    {0x0E, "CP850"},
    {0x0F, "CP437"},
    {0x10, "CP850"},
    {0x11, "CP437"},
    {0x12, "CP850"},
    {0x13, "CP932"},
    {0x14, "CP850"},
    {0x15, "CP437"},
    {0x16, "CP850"},
    {0x17, "CP865"},
    {0x18, "CP437"},
    {0x19, "CP437"},
    {0x1A, "CP850"},
    {0x1B, "CP437"},
    {0x1C, "CP863"},
    {0x1D, "CP850"},
    {0x1F, "CP852"},
    {0x22, "CP852"},
    {0x23, "CP852"},
    {0x24, "CP860"},
    {0x25, "CP850"},
    {0x26, "CP866"},
    {0x37, "CP850"},
    {0x40, "CP852"},
    {0x4D, "CP936"},
    {0x4E, "CP949"},
    {0x4F, "CP950"},
    {0x50, "CP874"},
    {0x57, "CP1252"},
    {0x58, "CP1252"},
    {0x59, "CP1252"},
    {0x64, "CP852"},
    {0x65, "CP866"},
    {0x66, "CP865"},
    {0x67, "CP861"},
    {0x6A, "CP737"},
    {0x6B, "CP857"},
    {0x6C, "CP863"},
    {0x78, "CP950"},
    {0x79, "CP949"},
    {0x7A, "CP936"},
    {0x7B, "CP932"},
    {0x7C, "CP874"},
    {0x7D, "CP1255"},
    {0x7E, "CP1256"},
    {0x86, "CP737"},
    {0x87, "CP852"},
    {0x88, "CP857"},
    {0x96, "MAC-CYRILLIC"},
    {0x97, "MAC-CENTRALEUROPE"},
    {0x98, "MACGREEK"},
    {0xC8, "CP1250"},
    {0xC9, "CP1251"},
    {0xCA, "CP1254"},
    {0xCB, "CP1253"},
    {0xCC, "CP1257"},
    {0x1E, "CP850"},
    {0x20, "CP850"},
    {0x21, "CP852"},
};

constexpr char kDefaultCodePage[] = "CP866";
constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool IsCp866(std::string_view name) {
  const std::string upper = EngineUpperCase(name);
  return upper == "CP866" || upper == "IBM866" || upper == "866";
}

}  // namespace

std::string CodePageOfDriver(std::uint8_t driver) {
  for (const Driver& d : kDrivers) {
    if (d.byte == driver) return d.code_page;
  }
  return kDefaultCodePage;
}

struct TextDecoder::Converter {
  explicit Converter(iconv_t h) : handle(h) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { iconv_close(handle); }
  iconv_t handle;
};

TextDecoder::TextDecoder(std::string name) : name_(std::move(name)) {}
TextDecoder::TextDecoder(TextDecoder&&) noexcept = default;
TextDecoder& TextDecoder::operator=(TextDecoder&&) noexcept = default;
TextDecoder::~TextDecoder() = default;

std::optional<TextDecoder> TextDecoder::ForCodePage(std::string_view name) {
  TextDecoder decoder{std::string(name)};
  if (IsCp866(name)) return decoder;
  const iconv_t handle = iconv_open("UTF-8", decoder.name_.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  decoder.converter_ = std::make_unique<Converter>(handle);
  return decoder;
}

std::string TextDecoder::ToUtf8(std::string_view text) const {
  if (!converter_) return Cp866ToUtf8(text);
  iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  while (in_left > 0) {
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    const std::size_t done = iconv(converter_->handle, &in, &in_left, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A byte the code page lacks, or a sequence cut off at the end: one replacement, on.
    out += kReplacement;
    ++in;
    --in_left;
    iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
  }
  char* to = buffer;
  std::size_t to_left = sizeof buffer;
  iconv(converter_->handle, nullptr, nullptr, &to, &to_left);
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  return out;
}

}  // namespace dorva::xbase
