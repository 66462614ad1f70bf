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
  // The time now as seconds since 1970-01-01 00:00 UTC (what the journal records of a change).
  virtual long long SecondsSinceEpoch() = 0;
};

// Today's date from the system's local time.
class SystemClock : public Clock {
 public:
  Date Today() override;
  long long SecondsSinceEpoch() override;
};

// A clock that always tells the same date (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date, long long seconds = 0) : date_(date), seconds_(seconds) {}
  Date Today() override { return date_; }
  long long SecondsSinceEpoch() override { return seconds_; }

 private:
  Date date_;
  long long seconds_;
};

}  // namespace velmorant
