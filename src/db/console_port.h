// Where the table engine's error lines go: the console's line output, the bell and a wait
// for one key. The run sequence connects it to the screen and the keyboard.
#pragma once

#include <string_view>

namespace dorva::db {

class ConsolePort {
 public:
  virtual ~ConsolePort() = default;
  virtual void WriteLine(std::string_view text) = 0;
  virtual void Bell() = 0;
  virtual void WaitKey() = 0;
};

}  // namespace dorva::db
