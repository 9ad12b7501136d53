// What the terminal goes through behind the program's back: a resize, or a stop (Ctrl+Z) and
// the continue after it, each of which leaves its screen other than the program last drew it.
#pragma once

#include <cstdint>

namespace dorva::console {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

class TerminalWatch {
 public:
  virtual ~TerminalWatch() = default;
  // Grows each time the terminal was resized or the program continued after a stop, so that
  // each party that must draw again sees it, whoever looked first.
  virtual std::uint32_t changes() const = 0;
  // Columns and rows now; 0 for what the terminal does not say.
  virtual TerminalSize size() const = 0;
};

}  // namespace dorva::console
