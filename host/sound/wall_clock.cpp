/*
 * Converts between machine cycles and wall-clock moments from one shared base pair, taking LEAD
 * off in one direction and adding it back in the other.
 */
#include "host/sound/wall_clock.h"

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

std::uint64_t WallClockPacer::cycle_at(Clock::time_point when) const {
  const auto since_base = std::chrono::duration_cast<std::chrono::nanoseconds>(when - base_wall_ + LEAD);
  // A negative count, cast to unsigned below, would become an enormous cycle.
  if (since_base.count() <= 0) return base_cycle_;
  const auto ns = static_cast<std::uint64_t>(since_base.count());
  const std::uint64_t seconds = ns / 1'000'000'000ull, rest = ns % 1'000'000'000ull;
  // Both directions round down, so past the base cycle_at(due(c)) can fall short of c but never
  // beyond it.
  return base_cycle_ + seconds * platform::TIMER_HZ + rest * platform::TIMER_HZ / 1'000'000'000ull;
}

}  // namespace host
