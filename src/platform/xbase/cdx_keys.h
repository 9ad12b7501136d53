// Key values as a compound index stores them: character keys are the expression's bytes
// padded with blanks; numeric keys are 8 bytes that sort in byte order as the numbers do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xbase/compound_index.h"

namespace dorva::xbase {

// The IEEE double in big-endian order, with the sign bit set for values >= 0 and every bit
// inverted for negative ones, so that unsigned byte order is numeric order.
std::string NumericKey(double value);

// The byte a key's trailing run is cut down to: blank for character keys, 0x00 for numeric.
inline std::uint8_t KeyFillByte(KeyType type) { return type == KeyType::kNumeric ? 0x00 : 0x20; }

}  // namespace dorva::xbase
