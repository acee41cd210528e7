// Today's date, the clock in the old 18.2-per-second timer ticks that the index semaphore's
// time-outs count in, and the idle procedure every long engine loop calls.
#include "engine/clock.h"

#include <cstdint>

#include "engine/numerics.h"
#include "platform/core/clock.h"

namespace engine {

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week) {
  platform::LocalTime now = platform::Now();
  year = static_cast<uint16_t>(now.year);
  month = static_cast<uint16_t>(now.month);
  day = static_cast<uint16_t>(now.day);
  day_of_week = static_cast<uint16_t>(now.day_of_week);
}

int32_t TimerTicks() {
  long double ticks = static_cast<long double>(platform::TickMs()) * 0.001L * 18.20648193L;
  // Wraps around like the 32-bit counter it stands for.
  auto whole = static_cast<uint64_t>(RoundHalfAwayFromZero(ticks));
  return static_cast<int32_t>(static_cast<uint32_t>(whole));
}

void Idle() {}

}  // namespace engine
