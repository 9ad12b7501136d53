// The character set of the operator's terminal, by its iconv name: the locale's unless one is
// named, UTF-8 where the locale names none. Text goes out in it and typed keys come in in it;
// a character the set lacks goes out as '?', never as the bytes of another set.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorva::console {

class Charset {
 public:
  // The set iconv knows by `name`, both ways; nothing when it knows no such set.
  static std::optional<Charset> Named(std::string_view name);
  // The code set of the locale the environment chooses (LC_ALL, LC_CTYPE, LANG): that of
  // setlocale(LC_ALL, ""), after which the process's own locale is put back. So it is asked
  // at start, before other threads run. The C and POSIX locales name none (they say ASCII)
  // and give UTF-8, as does a set iconv lacks.
  static Charset OfLocale();
  static Charset Utf8();

  Charset(const Charset&);
  Charset& operator=(const Charset&);
  Charset(Charset&&) noexcept;
  Charset& operator=(Charset&&) noexcept;
  ~Charset();

  const std::string& name() const { return name_; }
  bool is_utf8() const { return utf8_; }

  // The bytes of a character in this set; empty when the set lacks it.
  std::string Encode(char32_t code_point) const;
  // UTF-8 text in this set: each character it lacks, and each byte that is no UTF-8, as '?'.
  std::string FromUtf8(std::string_view utf8) const;

  // Typed bytes in, characters out, one byte at a time: a character split over several
  // bytes, or over two reads, comes out with its last byte.
  class Reader {
   public:
    explicit Reader(const Charset& charset);
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();
    // The character `byte` completes; nothing while a character is still incomplete, or
    // when the bytes so far are none of the set's (they are dropped).
    std::optional<char32_t> Feed(std::uint8_t byte);
    // Drops the bytes of a character not yet complete.
    void Reset();
    // True while the bytes of an incomplete character are held.
    bool holding() const { return !pending_.empty(); }

   private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string pending_;
  };

 private:
  struct Handle;
  Charset(std::string name, std::shared_ptr<Handle> encoder);

  std::string name_;
  bool utf8_ = false;
  std::shared_ptr<Handle> encoder_;  // from UTF-32 into the set
};

}  // namespace dorva::console
