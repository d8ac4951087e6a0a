#include "platform/win/localTime.h"
#include "tests/support/scopedEnv.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

// The calendar fields and the offset from UTC of one moment in zones on both sides of UTC and across a change
// to summer time.
TEST(localTime, fieldsAndOffsetFollowTheTimeZone) {
  const struct {
    const char* zone;
    std::int64_t at;
    vxtime::LocalTime want;
  } cases[] = {
      {"UTC0", 1700000000, {2023, 11, 14, 22, 13, 20, 0}},
      {"<+03>-3", 1700000000, {2023, 11, 15, 1, 13, 20, 3 * 3600}},
      {"<-0530>5:30", 1700000000, {2023, 11, 14, 16, 43, 20, -(5 * 3600 + 1800)}},
      // Central Europe: 30 March 2025 01:00 UTC the clocks go from 02:00 to 03:00.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1743296399, {2025, 3, 30, 1, 59, 59, 3600}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1743296400, {2025, 3, 30, 3, 0, 0, 7200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    vxtest::ScopedEnv zone("TZ", c.zone);
    ::tzset();
    vxtime::LocalTime t;
    ASSERT_TRUE(vxtime::localTime(c.at, t));
    EXPECT_EQ(t.year, c.want.year);
    EXPECT_EQ(t.month, c.want.month);
    EXPECT_EQ(t.day, c.want.day);
    EXPECT_EQ(t.hour, c.want.hour);
    EXPECT_EQ(t.minute, c.want.minute);
    EXPECT_EQ(t.second, c.want.second);
    EXPECT_EQ(t.utcOffsetSeconds, c.want.utcOffsetSeconds);
  }
  ::tzset();
}

}  // namespace
