#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/input/kept_session_file.h"
#include "host/sound/real_time_core.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "host/window/window_audio.h"
#include "host/window/window_controls.h"
#include "host/window/window_keys.h"
#include "host/window/window_video.h"
#include "host/window/window_wait.h"
#include "platform/machine.h"

namespace host {

// The window seen from the machine, a thin adapter of the real-time core
// (see RealTimeCore, and CARD_POLICY for how the window drives it). At each
// host moment it hands on the keys pressed and a close of the window, has
// the core hand the sound made meanwhile to the card, redraws the screen if
// it changed, and then sleeps (see WindowWait) on the X connection and the
// card until the wall clock reaches the next moment that can matter, or an
// event comes first. Which moment that is depends on what the machine does:
// - sound playing: the core's moment, to keep the card's queue topped up, or,
//   while sound made ahead waits in it, once it has played all but the
//   policy's refill_at or just after the first interrupt that changes the
//   screen; an event that ends such a sleep early cuts what was made ahead
//   where it is taken, so a key is heard no later than if the card had been
//   topped up all along;
// - the foreground waiting for a key in silence: just after the first timer
//   interrupt that changes the screen or starts a sound, or the next key
//   delivery (the machine's unchanged_until, which runs the interrupts ahead
//   on itself to see and puts itself back), at most LONGEST on; so once the
//   tune is over the window does not wake for every tick of the timer, and
//   the ticks slept through are caught up at the next waking, each at its
//   own cycle; the title's wait is seen through the same way;
// - the foreground busy in silence: a frame later, as often as the screen
//   can change what is seen.
// An event that ends the sleep early is taken at once, where virtual time
// stands, so a key costs no waiting for a period, and its sound follows
// straight on what the card already holds; after a sleep through ticks that
// changed nothing, they are caught up first, each at its own moment, so the
// event lands at the cycle it would have, had the window woken at each.
// While paused the machine is held at one host moment, and the wall clock
// is taken up afresh when it goes on.
class WindowHost final : public platform::Host, private RealTimeMoments, private RealTimeCore::Tap {
 public:
  // A foreground waiting with interrupts masked sleeps no longer than
  // LONGEST; nor does one waiting for a key, whose interrupts are run ahead
  // this far to see whether any of them changes a thing (see
  // Machine::unchanged_until).
  static constexpr std::uint64_t LOOK_AHEAD_CYCLES = LONGEST_CYCLES;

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
  // A key going down under the child lock: true if it went to the machine.
  bool locked_key_down(platform::Machine& machine, const SDL_Keysym& keysym);
  // The window closes: the machine's power switch.
  void switch_off(platform::Machine& machine);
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
  // Whether events that matter to the machine or its sound wait to be
  // taken (SDL's queue brought up to date).
  bool events_waiting();
  // What the core hands the card: recorded as made, at the volume set.
  void heard(const std::vector<std::int16_t>& samples) override;
  void shape(std::vector<std::int16_t>& samples) override;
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
  SteadyWallClock clock_;
  RealTimeCore core_;
  std::uint64_t next_ = 0;
  bool events_pumped_ = false;  // by the sleep that ended last
  bool looked_ahead_ = false;   // the next moment is the first that can change anything
  // A sleep through such ticks was ended by an event at `catch_up_to_`: the
  // ticks before it are being caught up (see catch_up).
  bool catching_up_ = false;
  bool at_tick_moment_ = false;
  Clock::time_point catch_up_to_{};
};

}  // namespace host
