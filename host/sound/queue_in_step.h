#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "host/sound/wall_clock.h"

namespace host {

// Keeps virtual time in step with a sound device, for every front end that
// plays to one. The device's clock and the wall clock never quite agree: one
// that runs slow would let its queue, and with it the delay of every sound,
// grow and grow; one that runs fast would starve. So once a step's time has
// come, the lowest the queue has been over it is looked at, and the pacer is
// shifted so that it comes to the least the front end keeps (see
// WallClockPacer::steady): the whole excess taken away at once, up to a
// most, and a shortfall made up by a small step, so that a device that stops
// altogether cannot race the machine ahead.
class QueueInStep {
 public:
  struct Rule {
    std::uint64_t step_cycles;               // how much virtual time a step looks at
    std::chrono::microseconds least;         // what the queue is kept at, at its lowest
    std::chrono::microseconds most_ahead;    // a shortfall is made up by at most this a step
    std::chrono::microseconds most_held_back;  // an excess is taken away up to this a step
  };

  explicit QueueInStep(Rule rule) : rule_(rule) {}

  // A step begins at `now`, and what the queue was before is forgotten: the
  // machine was switched on, or the device woke up.
  void restart(std::uint64_t now) {
    from_ = now;
    lowest_ = std::chrono::microseconds::max();
  }
  // A step begins at `now`, without a look at the queue: the device is not
  // playing.
  void hold(std::uint64_t now) { from_ = now; }
  // The queue as it was just seen.
  void saw(std::chrono::microseconds queued) { lowest_ = std::min(lowest_, queued); }

  // Once the step's time is up and the queue was seen during it, shifts the
  // pacer by what the lowest asks and begins the next step. Returns whether
  // it did.
  bool step(std::uint64_t now, WallClockPacer& pacer) {
    if (now - from_ < rule_.step_cycles) return false;
    if (lowest_ == std::chrono::microseconds::max()) return false;  // nothing seen yet
    pacer.steady(lowest_, rule_.least, rule_.most_ahead, rule_.most_held_back);
    restart(now);
    return true;
  }

 private:
  Rule rule_;
  std::uint64_t from_ = 0;
  std::chrono::microseconds lowest_ = std::chrono::microseconds::max();
};

}  // namespace host
