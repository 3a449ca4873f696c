#pragma once
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace host {

// The moments that a front end playing to the wall clock keeps, the
// window's and the page's alike; each takes them as its own by deriving
// from this, and adds what is its own.
struct RealTimeMoments {
  // Sound playing: the device's queue is topped up this often, its own
  // buffer's worth.
  static constexpr std::uint64_t SOUND_PERIOD_CYCLES = platform::TIMER_HZ / 100;  // 10 ms
  // The foreground busy in silence: as often as the screen can change what
  // is seen.
  static constexpr std::uint64_t FRAME_CYCLES = platform::TIMER_HZ / 60;
  // After a key the machine is looked at every FOLLOW_UP_PERIOD while its
  // reaction lasts, so that its first sound is queued as soon as it is made.
  static constexpr std::uint64_t KEY_FOLLOW_UP_CYCLES = platform::TIMER_HZ / 4;
  static constexpr std::uint64_t FOLLOW_UP_PERIOD_CYCLES = platform::TIMER_HZ / 500;  // 2 ms
  // The longest a front end sleeps while the foreground waits.
  static constexpr std::uint64_t LONGEST_CYCLES = platform::TIMER_HZ;
  // This long without a sound and the device rests; this long, and it is
  // closed.
  static constexpr std::uint64_t REST_AFTER_CYCLES = platform::TIMER_HZ;
  static constexpr std::uint64_t CLOSE_AFTER_CYCLES = 4 * platform::TIMER_HZ;
  // Kept in step with the device (see QueueInStep): a step looks at this
  // much virtual time, and holds it back by at most this at once.
  static constexpr std::uint64_t STEADY_CYCLES = platform::TIMER_HZ / 2;
  static constexpr std::chrono::milliseconds MOST_HELD_BACK{50};
};

}  // namespace host
