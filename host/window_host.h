#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/sound_output.h"
#include "host/window_audio.h"
#include "host/window_clock.h"
#include "host/window_video.h"
#include "platform/machine.h"

namespace host {

// The window seen from the machine: every few milliseconds of virtual time
// it waits for the wall clock to catch up, hands on the keys pressed and a
// close of the window, queues the sound made meanwhile and redraws the
// screen if it changed. Between these moments the machine steps straight
// from event to event, so a screen waiting for a key costs next to nothing.
class WindowHost final : public platform::Host {
 public:
  // Often enough that a key waits at most this long and the sound queue is
  // topped up well within the lead; seldom enough to cost nothing.
  static constexpr std::uint64_t PERIOD_CYCLES = platform::TIMER_HZ / 250;  // 4 ms

  // The sound card's clock and the wall clock never quite agree, and a card
  // that runs slow would let the queue, and with it the delay of every sound,
  // grow and grow; one that runs fast would starve. So every STEADY_CYCLES the
  // lowest the queue has been is looked at: above the lead, virtual time is
  // held back by the excess; below NEARLY_DRY, it is let ahead to twice that.
  // At most STEADY_STEP each time, so that a card that stops altogether cannot
  // stop the machine: a 2% change of pace, far beyond any card's error and
  // too small to hear.
  static constexpr std::uint64_t STEADY_CYCLES = platform::TIMER_HZ / 2;
  static constexpr std::chrono::milliseconds STEADY_STEP{10};
  static constexpr std::chrono::milliseconds NEARLY_DRY{5};

  // `sound` is attached to the machine when the sound card is live, else null.
  WindowHost(WindowVideo& video, WindowAudio& audio, SoundOutput* sound);

  // Virtual time `cycle` is now on the wall clock.
  void start(std::uint64_t cycle);

  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& machine) override;

 private:
  void take_events(platform::Machine& machine);
  void keep_in_step_with_card(std::uint64_t now);

  WindowVideo& video_;
  WindowAudio& audio_;
  SoundOutput* sound_;
  WallClockPacer pacer_;
  std::uint64_t next_ = 0;
  std::vector<std::int16_t> samples_;
  std::uint64_t steady_from_ = 0;
  std::chrono::microseconds lowest_queued_ = std::chrono::microseconds::max();
};

}  // namespace host
