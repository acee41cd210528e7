// Today's date, the clock in the old 18.2-per-second timer ticks that the index semaphore's
// time-outs count in, and the idle procedure every long engine loop calls. All read
// platform/core's clock, which tests can set.
#pragma once

#include <cstdint>

namespace engine {

// Today's date from the local clock; day_of_week 0 is Sunday.
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week);
// Milliseconds of the steady clock x 0.001 x 18.20648193, rounded; wraps around as a 32-bit
// counter.
int32_t TimerTicks();
// Called by every long engine loop; does nothing.
void Idle();

}  // namespace engine
