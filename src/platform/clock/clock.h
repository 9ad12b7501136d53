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

// A date set by the test; every call may advance it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Date date) : date_(date) {}
  Date Today() override { return date_; }
  void Set(Date date) { date_ = date; }

 private:
  Date date_;
};

}  // namespace dorva
