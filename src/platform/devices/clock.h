#pragma once

namespace velmorant {

struct Date {
  int day = 1;
  int month = 1;
  int year = 2000;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() = 0;
};

// Today's date from the system's local time.
class SystemClock : public Clock {
 public:
  Date Today() override;
};

// A clock that always tells the same date (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date Today() override { return date_; }

 private:
  Date date_;
};

}  // namespace velmorant
