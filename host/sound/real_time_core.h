#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound/queue_in_step.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_ahead.h"
#include "host/sound/sound_device.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "platform/machine.h"

namespace host {

// The real-time side of a front end that plays the machine to the wall clock
// and a sound device, the window's and the page's alike: virtual time paced
// to the clock and kept in step with the device; a device that starts with
// the machine's own sound, rests in a silence and closes in a long one;
// sound made ahead while the program waits for a key (see SoundAhead), the
// machine then following the device, and cut where an event is taken; a
// device that stalls started again, or waited for, rather than let every
// sound wait behind it (see AfterStall); margins that grow with the device's
// measured latency; and after the machine was held up, the clock taken up
// afresh.
//
// A front end calls, at each host moment: begin_moment(), and if that
// returns a cycle, nothing more but to go on to it; then, as it takes a key,
// key_taken(); feed(); make_ahead(); and it picks its next moment with
// sound_moment() and close_moment() among its own, sleeping until
// pacer().due() of it.
//
// Where the front ends differ for a reason of their own, the difference is
// a field of Policy.
class RealTimeCore : private RealTimeMoments {
 public:
  using Clock = WallClock::Clock;
  using microseconds = std::chrono::microseconds;

  // After the device stalled (more than most_queued waits while in step):
  enum class AfterStall {
    // what waited is dropped, and the device starts again once it holds its
    // start level (the window's card, which takes whole buffers);
    refill,
    // nothing is dropped (it is the machine's own sound, a key's perhaps,
    // and a device waking from rest is not a stall): the machine waits
    // instead, until the device has played all but the start level (the
    // page's output, which a real device may take half a second to wake).
    machine_waits,
  };

  struct Policy {
    // What a device starts with, and wakes with after a rest: all of it the
    // machine's own sound, made at once.
    microseconds start_level;
    // More than this waiting while in step: the device stalled.
    microseconds most_queued;
    AfterStall after_stall;
    // Keeping in step with the device (see QueueInStep).
    QueueInStep::Rule in_step;
    // Once the device plays in step, moments come this often (the window,
    // to wake the computer less), and the queue holds the difference more.
    std::uint64_t settled_period_cycles;
    // A lowest report this far over in_step.least is a standing excess,
    // taken away at once but for excess_kept, and reports are then not
    // looked at for settle_cycles and the time it takes to drain (the page,
    // whose output reports what it held; zero: none).
    microseconds standing_excess;
    microseconds excess_kept;
    std::uint64_t settle_cycles;
    // Sound made ahead: this far past the machine, in one block.
    std::uint64_t ahead_cycles;
    // A first stretch shorter than this is not worth a block: in step
    // instead.
    std::uint64_t least_ahead_cycles;
    // Made ahead again once the device holds no more than refill_below;
    // woken for when it holds refill_at: by the front end itself at that
    // moment, or by the device, which asks (wakes_to_refill false).
    microseconds refill_below;
    microseconds refill_at;
    bool wakes_to_refill;
    // While the device plays sound made ahead, the machine's place is this
    // far past the sample it plays, so that an event is taken that near.
    microseconds follow_lead;
    // A key's cut is this far past the sample the device plays: what it may
    // still play before the cut reaches it.
    microseconds cut_margin;
    // A key that cut what was made ahead also rests the device when only
    // silence waits up to the cut (the window's card, which a rest stops at
    // once). The page's output plays on while a message crosses to it, so a
    // rest would not take back what it plays meanwhile; and the cut has just
    // set its place, from which the key's sound follows on in its own, even
    // when the cut came late.
    bool rests_after_cut;
    // After a cut the machine makes this much at once past it, so that the
    // device does not run dry while it plays up to the cut.
    microseconds lead_after_cut;
    // A device resting open wakes the front end to be closed on time (the
    // window's card wakes the computer while it is open).
    bool wakes_to_close;
  };

  // Hands the samples on their way to the device: the front end records
  // what is heard, and sets its volume.
  class Tap {
   public:
    virtual ~Tap() = default;
    // The machine's own sound, in step, as made.
    virtual void heard(const std::vector<std::int16_t>& samples) = 0;
    // What goes to the device, in place.
    virtual void shape(std::vector<std::int16_t>& samples) = 0;
  };

  RealTimeCore(const Policy& policy, SoundDevice& device, const WallClock& clock, Tap* tap = nullptr);

  // The device's own lateness, as the front end measured it: how late it
  // learns of a cut and the front end of where it plays (the page's output,
  // whose messages may cross only between bursts of rendering). Added to
  // the start level, the least kept queued, the cut margin and the lead
  // after a cut of the policy; zero until measured. Taken as at most
  // MOST_LATENCY: a round trip held up by something else (a busy computer)
  // should not make every key's sound wait so long.
  static constexpr microseconds MOST_LATENCY{50'000};
  void device_latency(microseconds latency);

  // A machine was switched on, its sound attached to `sound`: its virtual
  // time `cycle` is now.
  void start(SoundOutput& sound, std::uint64_t cycle);
  // Holds the machine still (a pause): the device rests and closes.
  void hold();
  // Virtual time goes on from `cycle` against the wall clock of now.
  void go_on(std::uint64_t cycle);

  // A host moment begins at `now`. Returns, when an event that reaches the
  // machine (`event_waiting`, asked only then) ends a sleep through sound
  // made ahead, the cycle to go on to first, with this moment at an end:
  // what was made ahead is cut where the device will surely not have played
  // it, and the event is taken there, at the next moment, where the
  // machine's sound goes on from the cut. When only silence waits, the
  // device rests instead, and the event is taken now.
  template <typename EventWaiting>
  std::optional<std::uint64_t> begin_moment(std::uint64_t now, EventWaiting&& event_waiting) {
    cut_moment_ = cut_made_;
    if (cut_made_) {
      cut_made_ = false;  // the cut's own moment: its event is taken
      return std::nullopt;
    }
    woke(now);
    if (!ahead() || !event_waiting()) return std::nullopt;
    // Nothing but silence waits: the device rests, and the event is taken
    // at once, its sound waking the device with nothing ahead.
    if (only_silence_waits()) return rest_for_event(now);
    return cut_for_event(now);
  }
  // Sound made ahead waits in the device.
  bool ahead() const { return sound_ && ahead_.ahead_of(*sound_); }
  // A key went to the machine at `now`.
  void key_taken(std::uint64_t now);
  // Hands the machine's sound up to now to the device.
  void feed(platform::Machine& machine);
  // Makes sound ahead when the program waits for a key and the device is
  // due more; not while `event_waiting`, which will cut it.
  void make_ahead(platform::Machine& machine, bool event_waiting);

  // The next moment the sound asks for, if it asks for one.
  std::optional<std::uint64_t> sound_moment(std::uint64_t now);
  // The moment a device resting open is closed, if the front end wakes for it.
  std::optional<std::uint64_t> close_moment(std::uint64_t now);
  // The device takes sound: started, or gathering its start level.
  bool playing() const { return playing_; }
  const WallClockPacer& pacer() const { return pacer_; }

  // The device plays sound in step, past gathering its start level.
  bool taking() const { return playing_ && !gathering_; }
  // Everything waiting in the device is silence: resting it cuts nothing
  // that would be heard.
  bool only_silence_waits();

 private:
  void woke(std::uint64_t now);
  std::uint64_t cut_for_event(std::uint64_t now);
  std::optional<std::uint64_t> rest_for_event(std::uint64_t now);
  std::uint64_t samples_in(microseconds span) const;
  std::uint64_t playing_sample();
  // Hands samples ending at `end` to the device, and keeps them (see handed_).
  void hand(std::uint64_t end, std::uint32_t ask_below = 0);
  void hand_in_step(std::uint64_t now, std::uint64_t end);
  // The device stalled: more waits than playing in step leaves.
  bool stalled();
  void rest();
  void close();
  void keep_in_step(std::uint64_t now);
  // Ties the machine's place to the sample the device plays.
  void follow();

  Policy base_;    // as the front end gave it
  Policy policy_;  // and with the device's latency
  SoundDevice& device_;
  const WallClock& clock_;
  Tap* tap_;
  SoundOutput* sound_ = nullptr;
  WallClockPacer pacer_;
  QueueInStep in_step_;
  SoundAhead ahead_;
  std::vector<std::int16_t> samples_;

  bool playing_ = false;
  bool gathering_ = false;  // the start level is being gathered in samples_...
  std::vector<std::int16_t> starting_;  // ...here, before it goes to the device
  bool closed_ = false;
  // The device does not play, the machine's outputs are on, and no sound
  // came of them yet: the machine is looked at every SOUND_PERIOD until one
  // does, rather than at its next change, which may be long after.
  bool sound_coming_ = false;
  bool settled_ = false;
  bool cut_made_ = false;    // the next moment is the cut's
  bool cut_moment_ = false;  // this moment is
  bool in_stretch_ = false;  // sound made ahead was handed out since the device was last in step
  std::uint64_t ahead_to_ = 0;  // the cycle sound was last made ahead to
  std::uint64_t silent_since_ = 0;
  std::uint64_t follow_up_until_ = 0;
  std::uint64_t settled_at_ = 0;  // reports before this are not looked at (standing_excess)
  microseconds latency_{0};
  bool relearned_ = false;  // the latency changed the rule of in_step_ since the last moment

  // What was handed over to the device, at least all of it that may still
  // wait there, ending at handed_end_: a cut keeps the first of it, and what
  // it holds tells whether only silence waits, as no device can say. The
  // page's worklet holds its samples out of reach, and the window's card
  // re-queues what a cut keeps from here (see WindowAudio).
  std::vector<std::int16_t> handed_;
  std::uint64_t handed_end_ = 0;
  // The sample just after the last that was not silence, among those handed.
  std::uint64_t sound_end_ = 0;
};

}  // namespace host
