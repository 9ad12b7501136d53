// The subject-like texts of the index benchmarks' tables.
#pragma once

#include <cstddef>
#include <random>
#include <string>

// Random letters of both cases and blanks, 4 to width - 1 of them, blank-padded to width.
inline std::string RandomText(std::mt19937& random, std::size_t width) {
  std::string text(width, ' ');
  const std::size_t length = 4 + random() % (width - 4);
  for (std::size_t i = 0; i < length; ++i) {
    text[i] =
        random() % 6 == 0 ? ' ' : static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 26);
  }
  return text;
}
