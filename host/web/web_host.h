#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/screen/screen_watch.h"
#include "host/sound/queue_in_step.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace host {

// The page seen from the machine: the same moments as the window's (see
// WindowHost), with the browser in place of SDL. At each host moment it hands
// on the keys the page queued, gives the sound made meanwhile to WebAudio,
// draws the canvas if the screen changed, and then gives the thread back to
// the browser until the next moment that can matter: the program runs on the
// page's own thread, and Asyncify unwinds it at every wait, so the page
// spends no time at all between moments. A key ends the wait at once.
class WebHost final : public platform::Host, private RealTimeMoments {
 public:
  // Kept in step with the audio clock as the window keeps in step with its
  // card; the browser's output has a larger block (128 frames) and a thread
  // of its own between, so a little more is kept queued: the least left
  // waiting after a block of the output, a margin against the page's thread
  // being late.
  static constexpr std::chrono::microseconds LOWEST_QUEUED{4000};
  static constexpr std::chrono::milliseconds STEADY_STEP{5};
  // More than this over the margin, even at its least, is a standing excess
  // (the page's thread stalled, or the output ran dry and the audio clock
  // went on without our samples): every sound would wait behind it until the
  // steps took it away, so it goes at the next report, but for a little
  // that the half-second steps settle.
  static constexpr std::chrono::milliseconds STANDING_EXCESS{8};
  static constexpr std::chrono::milliseconds EXCESS_KEPT{2};
  // A correction drains the queue over as long as it holds virtual time
  // back; reports over that time still count what waited before it.
  static constexpr std::uint64_t SETTLE_CYCLES = platform::TIMER_HZ / 10;
  // What the output is woken with after a rest, all of it the machine's own
  // sound: the machine runs on at once to make it (see feed_audio).
  static constexpr std::chrono::milliseconds START_QUEUED{12};
  static constexpr std::chrono::milliseconds MOST_QUEUED{200};
  static constexpr std::chrono::microseconds FRAME_INTERVAL{16'667};
  // However busy the machine, the page gets its thread back this often, to
  // take keys and paint.
  static constexpr std::chrono::milliseconds LONGEST_WITHOUT_YIELD{12};

  explicit WebHost(SoundOutput& sound);

  void start(std::uint64_t cycle);
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& machine) override;

 private:
  using Clock = WallClockPacer::Clock;
  bool take_keys(platform::Machine& machine);
  void feed_audio(platform::Machine& machine);
  void queue_audio(const std::int16_t* samples, std::size_t count);
  void rest_audio(bool close);
  void keep_in_step_with_audio(std::uint64_t now);
  Clock::time_point update_video(const platform::Machine& machine, Clock::time_point now);
  std::uint64_t next_moment(platform::Machine& machine, Clock::time_point redraw_by) const;
  void wait_until_moment(std::uint64_t now, std::uint64_t moment);

  SoundOutput& sound_;
  WallClockPacer pacer_;
  std::uint64_t next_ = 0;
  std::uint64_t follow_up_until_ = 0;
  Clock::time_point last_yield_{};

  std::vector<std::int16_t> samples_;
  // The sound a woken output starts with, gathered up to START_QUEUED.
  std::vector<std::int16_t> starting_;
  bool playing_ = false;  // WebAudio is taking samples from its queue
  // How many of the last samples queued were silence, in a row.
  std::uint64_t silent_tail_ = 0;
  bool resting_closed_ = false;
  std::uint64_t silent_since_ = 0;
  std::uint64_t settled_at_ = 0;
  QueueInStep in_step_{{STEADY_CYCLES, LOWEST_QUEUED, STEADY_STEP, MOST_HELD_BACK}};

  platform::Frame frame_;
  std::vector<std::uint32_t> rgba_;
  ScreenWatch shown_;  // the screen as last drawn
  Clock::time_point last_draw_{};
};

}  // namespace host
