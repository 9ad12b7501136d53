// A keyboard for tests: hands out the keys it was given, then Esc for ever, the way an
// unattended run reads the end of its input.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/console/keyboard.h"

namespace dorva::console {

class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : keys_(keys) {}

  void Add(Key key) { keys_.push_back(key); }
  Key ReadKey() override {
    ++reads_;
    return next_ < keys_.size() ? keys_[next_++] : Character(kCharEscape);
  }
  std::size_t reads() const { return reads_; }
  std::size_t unread() const { return keys_.size() - next_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace dorva::console
