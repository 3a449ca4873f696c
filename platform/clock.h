#pragma once
#include <cstdint>

namespace platform {

// Virtual time is counted in cycles of the 8253's input clock.
inline constexpr std::uint64_t TIMER_HZ = 1'193'182;
// The 8088 runs at four times the timer's input clock (4.77 MHz).
inline constexpr std::uint64_t CPU_CYCLES_PER_TIMER_CYCLE = 4;

constexpr std::uint64_t cycles_from_seconds(double seconds) {
  return static_cast<std::uint64_t>(seconds * static_cast<double>(TIMER_HZ) + 0.5);
}

}  // namespace platform
