#pragma once
// A moment (seconds since 1970, UTC) as the local time of the system's time zone.

#include <string>

namespace velmorant {

struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime LocalTimeOf(long long secondsSinceEpoch);

}  // namespace velmorant
