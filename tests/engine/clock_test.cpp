// The engine's date and its 18.2-per-second ticks, read from the settable clock.
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/core/clock.h"
#include "tests/support/engine_fixture.h"

namespace {

using EngineClockTest = testing_support::EngineTest;

// The expected counts imply rounding to the nearest tick: 27 ms stays below half a tick and 28 ms
// crosses it. An hour gives 65543, a little more than 18.2 times 3600, so the rate is slightly
// above 18.2 per second.
TEST_F(EngineClockTest, TimerTicksCountsEighteenPointTwoPerSecond) {
  struct TickCase {
    uint64_t ms;
    int32_t ticks;
  };
  const TickCase cases[] = {{0, 0}, {27, 0}, {28, 1}, {1000, 18}, {10000, 182}, {3600000, 65543}};
  for (const TickCase& c : cases) {
    platform::SetTickSource([ms = c.ms] { return ms; });
    EXPECT_EQ(engine::TimerTicks(), c.ticks) << c.ms;
  }
  // An empty source is set again so that later tests read the real clock instead of the last fixed
  // value.
  platform::SetTickSource({});
}

TEST_F(EngineClockTest, GetDateReadsTheClock) {
  platform::LocalTime t;
  t.year = 2000;
  t.month = 2;
  t.day = 29;
  platform::SetTestNow(t);
  // The weekday starts at 9, which is no weekday, so the check fails if GetDate never writes it.
  uint16_t y = 0, m = 0, d = 0, w = 9;
  engine::GetDate(y, m, d, w);
  platform::ClearTestNow();
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  // Sunday counts as 0, so Tuesday is 2.
  EXPECT_EQ(w, 2);  // Tuesday
}

}  // namespace
