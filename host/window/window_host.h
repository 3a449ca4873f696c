#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/input/kept_session_file.h"
#include "host/sound/queue_in_step.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_ahead.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "host/window/window_audio.h"
#include "host/window/window_controls.h"
#include "host/window/window_keys.h"
#include "host/window/window_video.h"
#include "host/window/window_wait.h"
#include "platform/machine.h"

namespace host {

// The window seen from the machine. At each host moment it hands on the keys
// pressed and a close of the window, queues the sound made meanwhile,
// redraws the screen if it changed, and then sleeps (see WindowWait) until
// the wall clock reaches the next moment that can matter, or an event comes
// first. Which moment that is depends on what the machine does:
// - sound playing: SOUND_PERIOD on, to keep the card's queue topped up;
//   SETTLED_SOUND_PERIOD once the card has played in step for a while; a
//   card being woken is filled at once (its moments fall due at once);
// - sound playing while the foreground waits for a key (the title tune
//   under the questions and the screens after them):
//   the sound is made AHEAD_CYCLES ahead on a copy (see SoundAhead) and
//   queued at once,
//   and the window sleeps until the card has played all but REFILL_AT of
//   it, or the first interrupt that changes the screen; an event that ends
//   the sleep early cuts what was made ahead where it is taken, so a key is
//   heard no later than if the card had been topped up all along;
// - the foreground waiting for a key in silence: just after the first timer
//   interrupt that changes the screen or starts a sound, or the next key
//   delivery (the machine's unchanged_until, which runs the interrupts ahead
//   on a copy to see), at most LONGEST on; so once the tune is over the
//   window does not wake for every tick of the timer, and the ticks slept
//   through are caught up at the next waking, each at its own cycle;
// - the foreground busy in silence: a frame later, as often as the screen
//   can change what is seen.
// An event that ends the sleep early is taken at once, where virtual time
// stands, so a key costs no waiting for a period, and its sound follows
// straight on what the card already holds; after a sleep through ticks that
// changed nothing, they are caught up first, each at its own moment, so the
// event lands at the cycle it would have, had the window woken at each.
// While paused the machine is held at one host moment, and the wall clock
// is taken up afresh when it goes on.
class WindowHost final : public platform::Host, private RealTimeMoments {
 public:
  // Each moment wakes the computer, so once the card plays in step (its
  // first STEADY_CYCLES) moments come half as often, and the queue holds a
  // period more: virtual time goes that much further ahead at once. A key
  // is taken where virtual time stands, so it waits on average no longer
  // than with the short period (half a period more at most), and none at
  // all behind silence: a key that comes while only silence waits in the
  // queue rests the card, and its sound wakes it with nothing ahead. A
  // longer period would let the computer sleep more, but every key while
  // sound is heard would wait behind it. A card woken from a rest starts
  // from the short period, which its short start asks for.
  static constexpr std::uint64_t SETTLED_SOUND_PERIOD_CYCLES = platform::TIMER_HZ / 50;  // 20 ms
  // A foreground waiting with interrupts masked sleeps no longer than
  // LONGEST; nor does one waiting for a key, whose interrupts are run ahead
  // this far to see whether any of them changes a thing (see
  // Machine::unchanged_until). The card rests and closes after the silences
  // of RealTimeMoments (see WindowAudio).
  static constexpr std::uint64_t LOOK_AHEAD_CYCLES = LONGEST_CYCLES;

  // The sound card's clock and the wall clock never quite agree, and a card
  // that runs slow would let the queue, and with it the delay of every sound,
  // grow and grow; one that runs fast would starve. So every STEADY_CYCLES the
  // lowest the queue has been is looked at (just before sound is added, which
  // is just after the card took its last buffer, the lowest it ever is) and
  // virtual time is shifted so that it comes to LOWEST_QUEUED: the whole
  // excess is taken away at once, up to MOST_HELD_BACK, so the delay of a key
  // stays near the least the card allows; a shortfall is made up by at most
  // STEADY_STEP, so that a card that stops altogether cannot race the
  // machine ahead: a 2% change of pace, too small to hear.
  static constexpr std::chrono::microseconds LOWEST_QUEUED{3000};
  static constexpr std::chrono::milliseconds STEADY_STEP{10};
  // What the card starts with, and wakes with after a rest: its first buffer
  // and a little more, all of it the machine's own sound (see feed_card).
  static constexpr std::chrono::milliseconds CARD_START{12};
  // Sound made ahead: this far, again once the card holds no more than
  // REFILL_BELOW, and woken for when it holds REFILL_AT, which leaves the
  // thread that long to be late without the card running dry. About five
  // wakings a second; the card's queue then holds at most about AHEAD, well
  // under its MOST_QUEUED.
  static constexpr std::uint64_t AHEAD_CYCLES = platform::TIMER_HZ / 4;  // 250 ms
  static constexpr std::chrono::milliseconds REFILL_BELOW{100};
  static constexpr std::chrono::milliseconds REFILL_AT{50};
  // A cut keeps at least this much of what waits, as a card starts with:
  // the device takes a whole buffer at once, and more must wait by the time
  // it does, while the machine makes the sound after the cut as the wall
  // clock goes on.
  static constexpr std::chrono::microseconds CUT_KEEPS = CARD_START;

  WindowHost(WindowVideo& video, WindowAudio& audio, WindowControls& controls);

  // A machine was switched on, its sound attached to `sound`: its virtual
  // time `cycle` is now on the wall clock.
  void power_on(SoundOutput& sound, std::uint64_t cycle);
  // The machine was switched off by Ctrl+Alt+Home, to be switched on again,
  // rather than by closing the window; or by a switch to the other machine,
  // which is to be switched on in its place.
  bool power_cycle_asked() const { return power_cycle_; }
  bool machine_switch_asked() const { return machine_switch_; }
  // The child has gone past the title (a key was taken, or replayed).
  void past_title() { past_title_ = true; }
  // Every key handed to the machine is kept there from now on (none: not kept).
  void keep_in(KeptSessionFile* kept) { kept_ = kept; }

  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& machine) override;

 private:
  using Clock = WallClockPacer::Clock;
  // Returns whether a key went to the machine.
  bool take_events(platform::Machine& machine);
  // Hands a key to the machine, unless it is paused; true if it went.
  bool press(platform::Machine& machine, platform::KeyPress key);
  // Tells the wait whether the thread spoke to the window system meanwhile.
  void note_spoken();
  void window_command(WindowCommand command, platform::Machine& machine);
  // Off, to be switched on again (as the other machine, with `other`).
  void switch_off_and_on(platform::Machine& machine, bool other);
  // One step of catching up the ticks slept through: returns whether this
  // moment was only that (the next is set), not yet the event's.
  bool catch_up(platform::Machine& machine);
  // While paused: virtual time stands still, the window is drawn and takes
  // events, and the thread sleeps until one comes (or the title changes).
  void stay_paused(platform::Machine& machine);
  void feed_card(platform::Machine& machine);
  void make_ahead(platform::Machine& machine);
  // An event ended a sleep through sound made ahead.
  void cut_ahead(std::uint64_t now);
  // Rests the card: what waited in it was not heard (see SoundAhead::cleared).
  void rest_card();
  // Whether events that matter to the machine or its sound wait to be
  // taken (SDL's queue brought up to date).
  bool events_waiting();
  void keep_in_step_with_card(std::uint64_t now);
  std::uint64_t next_moment(platform::Machine& machine, Clock::time_point redraw_by);
  void sleep_until_moment(std::uint64_t now, std::uint64_t moment);

  WindowVideo& video_;
  WindowAudio& audio_;
  WindowControls& controls_;
  WindowWait wait_;
  TypedKeys typed_;
  SoundOutput* sound_ = nullptr;
  KeptSessionFile* kept_ = nullptr;
  bool power_cycle_ = false;
  bool machine_switch_ = false;
  bool past_title_ = false;
  WallClockPacer pacer_;
  std::uint64_t next_ = 0;
  std::uint64_t follow_up_until_ = 0;
  bool events_pumped_ = false;  // by the sleep that ended last
  bool looked_ahead_ = false;   // the next moment is the first that can change anything
  // A sleep through such ticks was ended by an event at `catch_up_to_`: the
  // ticks before it are being caught up (see catch_up).
  bool catching_up_ = false;
  bool at_tick_moment_ = false;
  Clock::time_point catch_up_to_{};
  std::vector<std::int16_t> samples_;
  std::uint64_t silent_since_ = 0;
  QueueInStep in_step_{{STEADY_CYCLES, LOWEST_QUEUED, STEADY_STEP, MOST_HELD_BACK}};
  SoundAhead ahead_;
  std::uint64_t ahead_to_ = 0;  // the cycle sound was last made ahead to
  bool cut_taken_ = false;      // this moment is a cut's: its events are taken
  bool settled_ = false;  // the card plays in step: SETTLED_SOUND_PERIOD
};

}  // namespace host
