#include "platform/xbase/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/xbase/expression.h"
#include "platform/xbase/field_value.h"

namespace dorva::xbase {

std::string DateDigits(double julian) {
  if (julian <= 0) return std::string(8, ' ');
  const std::string text = JulianDayText(static_cast<std::int64_t>(julian));  // YYYY-MM-DD
  return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
}

std::string DtocText(double julian) {
  const std::string d = DateDigits(julian);
  if (d[0] == ' ') return "  /  /  ";
  return d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
}

int ComputedWidth(double number, int decimals) {
  const int whole = number >= 1e10 || number <= -1e9 ? 20 : 10;
  return decimals > 0 ? whole + 1 + decimals : whole;
}

std::string StrText(double number, int width, int decimals) {
  width = std::clamp(width, 1, 255);
  decimals = std::clamp(decimals, 0, 18);
  const double scale = std::pow(10.0, decimals);
  number = std::round(number * scale) / scale;  // halves away from zero, as xBase rounds
  char text[512];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, number);
  std::string out(text);
  if (static_cast<int>(out.size()) > width && decimals > 0) {  // drop decimals before failing
    std::snprintf(text, sizeof text, "%*.*f", width, 0, number);
    out = text;
  }
  if (static_cast<int>(out.size()) > width)
    return std::string(static_cast<std::size_t>(width), '*');
  return out;
}

std::string PictureText(double number, std::string_view picture) {
  const std::size_t point = picture.find('.');
  const std::string_view whole_part = picture.substr(0, point);
  int decimals = 0;
  if (point != std::string_view::npos) {
    for (char c : picture.substr(point + 1)) decimals += c == '9' || c == '#';
  }
  int places = 0;
  for (char c : whole_part) places += c == '9' || c == '#';
  const int width = places + (decimals > 0 ? decimals + 1 : 0);
  const std::string digits = StrText(number, width, decimals);
  std::string out(picture);
  const bool fits = digits.find('*') == std::string::npos &&
                    static_cast<int>(digits.size()) == width &&
                    (decimals == 0 || digits[static_cast<std::size_t>(places)] == '.');
  if (!fits) {
    for (char& c : out) {
      if (c == '9' || c == '#' || c == ',') c = '*';
    }
    return out;
  }
  // The digits after the point, left to right.
  std::size_t from = static_cast<std::size_t>(places) + 1;
  for (std::size_t i = point == std::string_view::npos ? out.size() : point + 1; i < out.size();
       ++i) {
    if (out[i] == '9' || out[i] == '#') out[i] = digits[from++];
  }
  // The digits before it, right to left; a comma with no digit on its left is a blank.
  int next = places - 1;
  for (std::size_t i = whole_part.size(); i-- > 0;) {
    char& c = out[i];
    if (c == '9' || c == '#') {
      c = digits[static_cast<std::size_t>(next--)];
    } else if (c == ',') {
      const bool digit_before = next >= 0 && digits[static_cast<std::size_t>(next)] != ' ' &&
                                digits[static_cast<std::size_t>(next)] != '-';
      if (!digit_before) c = ' ';
    }
  }
  return out;
}

double DateOfText(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (part > 2) return 0;
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits[part];
    } else if (part < 3 && digits[part] > 0) {
      ++part;
    }
  }
  if (digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return 0;
  const int year = digits[2] <= 2 ? 1900 + parts[2] : parts[2];
  const int month = parts[0], day = parts[1];
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return 0;
  return static_cast<double>(JulianDay(year, month, day));
}

}  // namespace dorva::xbase
