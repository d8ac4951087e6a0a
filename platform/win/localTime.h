// The machine's local time: the calendar fields of a moment in the time zone the process runs in.
#pragma once

#include <cstdint>

namespace vxtime {

struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1 to 12, day 1 to 31
  int hour = 0, minute = 0, second = 0;
  long utcOffsetSeconds = 0;  // local time less UTC at that moment (daylight saving included)
};

// The local time of a moment given in seconds since 1970 (UTC); false when it cannot be converted.
bool localTime(std::int64_t secondsSince1970, LocalTime& out);

}  // namespace vxtime
