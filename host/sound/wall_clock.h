#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace host {

// The wall clock a real-time front end is handed: the steady clock, or a
// test's own.
class WallClock {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~WallClock() = default;
  virtual Clock::time_point now() const = 0;
};

class SteadyWallClock final : public WallClock {
 public:
  Clock::time_point now() const override { return Clock::now(); }
};

// Ties virtual time to the wall clock. Virtual time runs LEAD ahead of the
// wall clock, so that sound is computed a little before the sound card plays
// it and the card's queue never runs dry; the lead is also what a key costs
// in delay before it is heard, so it is kept small.
class WallClockPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds LEAD{20};
  // Further behind than this (the window dragged, the computer suspended),
  // the machine does not race to catch up; it carries on from now.
  static constexpr std::chrono::milliseconds MOST_BEHIND{250};

  // Virtual time `cycle` is now.
  void start(std::uint64_t cycle, Clock::time_point now) {
    base_cycle_ = cycle;
    base_wall_ = now;
  }

  // The wall-clock moment at which the machine may be at `cycle`.
  Clock::time_point due(std::uint64_t cycle) const;

  // The cycle the machine may be at by the wall-clock moment `when`.
  std::uint64_t cycle_at(Clock::time_point when) const;

  // Starts afresh from `cycle` when the wall clock `now` is far past it.
  void catch_up(std::uint64_t cycle, Clock::time_point now) {
    if (now - due(cycle) > MOST_BEHIND) start(cycle, now);  // the lead is built up again at once
  }

  // Holds virtual time back by `by` against the wall clock (ahead, if
  // negative): how the machine is kept in step with the sound card.
  void shift(Clock::duration by) { base_wall_ += by; }

  // One step of keeping in step with a sound device: given the lowest its
  // queue has been lately, holds virtual time back by the whole excess over
  // `target` (at most `most`), or lets it ahead by at most `step` when the
  // queue ran lower than that.
  void steady(std::chrono::microseconds lowest, std::chrono::microseconds target, std::chrono::microseconds step,
              std::chrono::microseconds most) {
    shift(lowest < target ? -std::min(step, target - lowest) : std::min(most, lowest - target));
  }

 private:
  std::uint64_t base_cycle_ = 0;
  Clock::time_point base_wall_{};
};

}  // namespace host
