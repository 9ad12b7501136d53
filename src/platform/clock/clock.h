// The system date, behind a seam so that a run across midnight can be tested.
#pragma once

namespace dorva {

struct Date {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  friend bool operator==(const Date&, const Date&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() = 0;
};

// The local date of the machine.
class SystemClock final : public Clock {
 public:
  Date Today() override;
};

}  // namespace dorva
