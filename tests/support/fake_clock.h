// A clock for tests: the date it was given until the test sets another.
#pragma once

#include "platform/clock/clock.h"

namespace dorva {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(Date date) : date_(date) {}
  Date Today() override { return date_; }
  void Set(Date date) { date_ = date; }

 private:
  Date date_;
};

}  // namespace dorva
