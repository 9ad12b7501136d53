// The code page of a table's texts: named by the language driver byte of its header, or by
// the user, and turned into UTF-8 for terminals and JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorva::xbase {

// The iconv name of the code page a language driver byte names; code page 866 for 0, which
// the DORVA tables carry, and for a byte no FoxPro or dBASE driver uses.
std::string CodePageOfDriver(std::uint8_t driver);

// Texts of one code page turned into UTF-8. A byte sequence the code page lacks becomes
// U+FFFD; code page 866 goes through the converter's own table, and Mazovia (language
// driver 69), which iconv lacks, through one of this file's.
class TextDecoder {
 public:
  // Nothing when iconv knows no code page of that name.
  static std::optional<TextDecoder> ForCodePage(std::string_view name);
  TextDecoder(TextDecoder&&) noexcept;
  TextDecoder& operator=(TextDecoder&&) noexcept;
  ~TextDecoder();

  const std::string& name() const { return name_; }
  // Code page 866, which the converter's own table turns into UTF-8 without iconv.
  bool is_cp866() const { return !converter_ && !own_table_; }
  std::string ToUtf8(std::string_view text) const;

 private:
  struct Converter;
  explicit TextDecoder(std::string name);

  std::string name_;
  std::unique_ptr<Converter> converter_;  // null for code page 866 and tables of this file's
  const char16_t* own_table_ = nullptr;   // the upper half of a code page iconv lacks
};

}  // namespace dorva::xbase
