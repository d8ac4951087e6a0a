/*
 * Converts seconds since 1970 with localtime_r, which fills the caller's own tm instead of shared
 * static storage.
 */
#include "platform/win/localTime.h"

#include <ctime>

namespace vxtime {

bool localTime(std::int64_t secondsSince1970, LocalTime& out) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return false;
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.utcOffsetSeconds = tm.tm_gmtoff;
  return true;
}

}  // namespace vxtime
