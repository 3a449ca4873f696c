#include "host/window_clock.h"

#include <thread>

#include "platform/clock.h"

namespace host {

WallClockPacer::Clock::time_point WallClockPacer::due(std::uint64_t cycle) const {
  // Whole seconds and the remainder apart, so that the product cannot
  // overflow however long the machine has been on.
  const std::uint64_t elapsed = cycle > base_cycle_ ? cycle - base_cycle_ : 0;
  const std::uint64_t seconds = elapsed / platform::TIMER_HZ;
  const std::uint64_t rest = elapsed % platform::TIMER_HZ;
  const auto since_base = std::chrono::seconds(seconds) +
                          std::chrono::nanoseconds(rest * 1'000'000'000ull / platform::TIMER_HZ);
  return base_wall_ + std::chrono::duration_cast<Clock::duration>(since_base) - LEAD;
}

WallClockPacer::Clock::time_point WallClockPacer::wait_for(std::uint64_t cycle) {
  const Clock::time_point when = due(cycle);
  const Clock::time_point now = Clock::now();
  if (now < when) {
    std::this_thread::sleep_until(when);
    return Clock::now();
  }
  if (now - when > MOST_BEHIND) {
    // From here `cycle` is now, and the lead is built up again at once.
    start(cycle, now);
  }
  return now;
}

}  // namespace host
