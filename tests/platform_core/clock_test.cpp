// The local clock, the UTC clock and the tick counter, each set by tests apart from the others.
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform {
namespace {

TEST(ClockTest, TestClockAndTicks) {
  SetTestNow({2026, 12, 10, 0, 9, 30, 0, 0});
  EXPECT_EQ(Now().year, 2026);
  EXPECT_EQ(Now().day_of_week, 4);  // a Thursday
  ClearTestNow();
  EXPECT_GE(Now().year, 2024);
  SetTickSource([] { return uint64_t{12345}; });
  EXPECT_EQ(TickMs(), 12345u);
  SetTickSource({});
  EXPECT_NE(TickMs(), 12345u);
}

TEST(ClockTest, TheUtcReadingIsSetApartFromTheLocalOne) {
  SetTestNow({2026, 3, 1, 0, 23, 5, 0, 0});
  SetTestUtcNow({2026, 3, 2, 0, 13, 45, 30, 250});
  EXPECT_EQ(UtcNow().hour, 13);
  EXPECT_EQ(UtcNow().millisecond, 250);
  EXPECT_EQ(UtcNow().day_of_week, 1);  // a Monday
  EXPECT_EQ(Now().hour, 23);
  ClearTestUtcNow();
  EXPECT_EQ(Now().hour, 23) << "clearing one reading leaves the other";
  ClearTestNow();
  const LocalTime utc = UtcNow();
  EXPECT_GE(utc.year, 2024);
  EXPECT_LT(utc.millisecond, 1000);
}

}  // namespace
}  // namespace platform
