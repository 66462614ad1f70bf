/*
 * Reads the system time, either as a local calendar date or as plain seconds since the epoch.
 */
#include "platform/devices/clock.h"

#include <ctime>

namespace velmorant {

Date SystemClock::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 100 mean January 2000.
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

long long SystemClock::SecondsSinceEpoch() {
  return static_cast<long long>(std::time(nullptr));
}

}  // namespace velmorant
