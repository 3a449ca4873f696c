#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/screen/screen_watch.h"
#include "host/sound/queue_in_step.h"
#include "host/sound/sound_ahead.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "host/web/web_kept_session.h"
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
//
// While the output plays and the program waits for a key, the sound is made
// ahead (see SoundAhead) and handed over in one long block; the page then
// sleeps until the worklet asks for more, a key, or the screen change that
// stopped the look ahead, instead of topping the output up every 10 ms. A
// key is then taken at the cycle of a sample the output will surely not
// have played by the time it hears of the key: it drops what it holds from
// there on, and the key's sound follows at once.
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
  // Sound made ahead: as far as this past the machine, in one block. Long
  // enough that the page wakes only a few times a second (five while the
  // title tune plays), short enough that what a key throws away costs
  // little to make.
  static constexpr std::uint64_t AHEAD_CYCLES = platform::TIMER_HZ * 3 / 10;
  // The worklet asks for more when it holds less than this: more than the
  // 100 ms a busy computer may hold the page's thread up for (the page's
  // figures stall it so), so that the output does not run dry meanwhile.
  static constexpr std::chrono::milliseconds ASK_BELOW{120};
  // A stretch shorter than this ahead (the screen changes at every tick, or
  // the program is busy) is not worth a block of its own: the output is
  // topped up in step.
  static constexpr std::uint64_t LEAST_AHEAD_CYCLES = platform::TIMER_HZ / 20;
  // A key's cut is put this far past the sample the worklet is thought to
  // play: what it plays while the page runs the machine on to the cut and
  // the message crosses to the audio thread. The audio clock the thought
  // comes from moves in the output's bursts (four blocks, 10.7 ms, in
  // headless Chromium), so a burst that falls between finds the worklet
  // further on: with 6 ms about one cut in fifty came after the worklet had
  // played past it (by 1 to 2 ms, skipped of the key's sound); 8 ms did no
  // better, and 12 ms, which none came past in fifty, added 6 ms to every
  // key's delay. The page's figures count the late cuts.
  static constexpr std::chrono::milliseconds KEY_CUT_MARGIN{6};

  explicit WebHost(SoundOutput& sound);

  void start(std::uint64_t cycle);
  // Every key handed to the machine is kept there from now on.
  void keep_in(WebKeptSession* kept) { kept_ = kept; }
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& machine) override;

 private:
  using Clock = WallClockPacer::Clock;
  bool take_keys(platform::Machine& machine);
  void feed_audio(platform::Machine& machine);
  void make_ahead(platform::Machine& machine);
  bool cut_for_key(platform::Machine& machine);
  void follow_output(Clock::time_point wall);
  // Hands `count` samples to the output; `last` counts the samples ever made
  // up to just after the last of them. Those made `ahead` ask for more.
  void queue_audio(const std::int16_t* samples, std::size_t count, std::uint64_t last, bool ahead = false);
  void rest_audio(bool close);
  void keep_in_step_with_audio(std::uint64_t now);
  Clock::time_point update_video(const platform::Machine& machine, Clock::time_point now);
  std::uint64_t next_moment(platform::Machine& machine, Clock::time_point redraw_by) const;
  void wait_until_moment(std::uint64_t now, std::uint64_t moment);

  SoundOutput& sound_;
  WebKeptSession* kept_ = nullptr;
  WallClockPacer pacer_;
  std::uint64_t next_ = 0;
  std::uint64_t follow_up_until_ = 0;
  Clock::time_point last_yield_{};

  std::vector<std::int16_t> samples_;
  SoundAhead ahead_;
  bool made_ahead_ = false;       // the output holds sound the machine has not made yet
  std::uint64_t ahead_to_ = 0;    // the cycle that sound was made up to
  bool key_cut_planned_ = false;  // a key waits for the machine to reach key_cycle_
  std::uint64_t key_sample_ = 0, key_cycle_ = 0;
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
