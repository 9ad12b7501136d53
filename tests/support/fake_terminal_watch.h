// For the presenter tests: a terminal whose size and stops the test decides.
#pragma once

#include <cstdint>

#include "platform/console/terminal_watch.h"

namespace dorva::console {

class FakeTerminalWatch : public TerminalWatch {
 public:
  explicit FakeTerminalWatch(TerminalSize size = {80, 25}) : size_(size) {}

  void Resize(int columns, int rows) {
    size_ = {columns, rows};
    ++changes_;
  }
  void Continue() { ++changes_; }

  std::uint32_t changes() const override { return changes_; }
  TerminalSize size() const override { return size_; }

 private:
  TerminalSize size_;
  std::uint32_t changes_ = 0;
};

}  // namespace dorva::console
