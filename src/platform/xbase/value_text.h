// How xBase writes numbers and dates as text, and reads a date from text: STR()'s numbers
// right-aligned in their width, TRANSFORM()'s pictures, DTOS() and DTOC() of a Julian day,
// CTOD() of a text.
#pragma once

#include <string>
#include <string_view>

namespace dorva::xbase {

// DTOS(): the date as YYYYMMDD, eight blanks for the empty date (0).
std::string DateDigits(double julian);
// DTOC() as SET DATE AMERICAN writes it: MM/DD/YY, "  /  /  " for the empty date.
std::string DtocText(double julian);
// CTOD(): the Julian day of a text as DTOC() writes it (MM/DD/YY or MM/DD/YYYY, any
// characters between the numbers); 0, the empty date, for anything else. Two-digit years
// are of the 1900s.
double DateOfText(std::string_view text);

// The width xBase gives the result of arithmetic: ten whole digits (twenty for a number that
// needs more), then the decimals behind a point.
int ComputedWidth(double number, int decimals);
// STR(): right-aligned in `width`, rounded to `decimals`; asterisks when too wide.
std::string StrText(double number, int width, int decimals);
// TRANSFORM() of a number by a picture of 9s and #s: its digits right-aligned in the places
// before the point, rounded to the places after it, commas kept only between digits, other
// characters as they are; every place an asterisk when the number does not fit.
std::string PictureText(double number, std::string_view picture);

}  // namespace dorva::xbase
