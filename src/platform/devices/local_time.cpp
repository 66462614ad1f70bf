/*
 * Breaks a count of seconds since the epoch into local calendar fields.
 */
#include "platform/devices/local_time.h"

#include <ctime>

namespace velmorant {

LocalTime LocalTimeOf(long long secondsSinceEpoch) {
  const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // A year too large for tm_year makes localtime_r fail; the result is then the struct's defaults,
  // 1970-01-01 00:00:00.
  if (localtime_r(&moment, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace velmorant
