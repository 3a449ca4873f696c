#include "host/sound/real_time_core.h"

#include <algorithm>

namespace host {

namespace {
constexpr std::uint64_t RATE = BandLimitedSynth::SAMPLE_RATE;
// What was handed over is let go of in batches, not at every handing.
constexpr std::size_t HANDED_SLACK = RATE / 10;

std::chrono::nanoseconds cycles_to_wall(std::uint64_t cycles) {
  return std::chrono::nanoseconds(cycles * 1'000'000'000ull / platform::TIMER_HZ);
}
std::uint64_t cycles_in(std::chrono::microseconds span) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0)) * platform::TIMER_HZ / 1'000'000;
}
bool sounds(std::int16_t s) { return s != 0; }
// The machine's outputs are on: the speaker line let through port 61h, or a
// channel of the sound generator not silent. A sound begun so reaches the
// samples only at its first edge, through the filters: a few milliseconds
// after the port was written.
bool outputs_on(const platform::Machine& machine) {
  if (machine.port61() & 0x02) return true;
  for (int channel = 0; channel < platform::Sn76496::CHANNELS; ++channel)
    if (machine.sound_chip().attenuation(channel) != platform::Sn76496::SILENT) return true;
  return false;
}
}  // namespace

RealTimeCore::RealTimeCore(const Policy& policy, SoundDevice& device, const WallClock& clock, Tap* tap)
    : base_(policy), policy_(policy), device_(device), clock_(clock), tap_(tap), in_step_(policy.in_step) {
  // A moment's sound, with room for catching up after a hold-up.
  samples_.reserve(4096);
  starting_.reserve(samples_in(policy.start_level) + 4096);
}

std::uint64_t RealTimeCore::samples_in(microseconds span) const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0)) * RATE / 1'000'000;
}

void RealTimeCore::start(SoundOutput& sound, std::uint64_t cycle) {
  sound_ = &sound;
  pacer_.start(cycle, clock_.now());
  silent_since_ = cycle;
  follow_up_until_ = 0;
  in_step_.restart(cycle);
  settled_ = in_stretch_ = cut_made_ = cut_moment_ = false;
  ahead_.forget(sound);
  ahead_to_ = 0;
  // The new sound counts its samples afresh.
  handed_.clear();
  handed_end_ = sound_end_ = sound.synth().samples_rendered();
}

void RealTimeCore::hold() {
  // What the device holds was made before the hold; a closed device costs
  // nothing while it lasts, and the next sound opens it again.
  rest();
  close();
}

void RealTimeCore::go_on(std::uint64_t cycle) {
  pacer_.start(cycle, clock_.now());
  follow_up_until_ = 0;
  silent_since_ = cycle;
  in_step_.restart(cycle);
  settled_ = false;
}

void RealTimeCore::woke(std::uint64_t now) {
  if (in_stretch_ && playing_) {
    follow();
  } else {
    pacer_.catch_up(now, clock_.now());
  }
}

void RealTimeCore::follow() {
  // The wall clock is tied afresh to the sample the device plays, so that
  // what the machine shows comes as it is heard, and an event is taken
  // follow_lead past it.
  const std::uint64_t place = playing_sample() + samples_in(policy_.follow_lead);
  pacer_.start(SoundAhead::cycle_of_sample(place), clock_.now() + WallClockPacer::LEAD);
}

std::uint64_t RealTimeCore::playing_sample() {
  return handed_end_ - std::min<std::uint64_t>(device_.waiting(), handed_end_);
}

std::uint64_t RealTimeCore::cut_for_event(std::uint64_t now) {
  // Never before what the machine has made, or makes by `now`.
  const std::uint64_t made = sound_->synth().samples_rendered() + sound_->synth().samples_due(now);
  const std::uint64_t margin = samples_in(policy_.cut_margin);
  std::uint64_t cut = handed_end_;
  device_.cut([&](std::uint64_t playing) {
    // Nothing past what the device was handed can be kept.
    cut = std::min(ahead_.key_cut(made, playing, margin), handed_end_);
    const std::uint64_t first = handed_end_ - handed_.size();
    const std::uint64_t from = std::clamp(playing, first, handed_end_);
    const std::uint64_t to = std::clamp(cut, from, handed_end_);
    return SoundDevice::Kept{cut, std::span<const std::int16_t>(handed_).subspan(from - first, to - from)};
  });
  ahead_.cut(cut);
  if (cut < handed_end_) {
    const std::uint64_t first = handed_end_ - handed_.size();
    handed_.resize(cut > first ? cut - first : 0);
    handed_end_ = std::max(cut, first);
    const auto last = std::find_if(handed_.rbegin(), handed_.rend(), sounds);
    sound_end_ = std::min(sound_end_, handed_end_ - static_cast<std::uint64_t>(last - handed_.rbegin()));
  }
  in_stretch_ = false;
  cut_made_ = true;
  // The machine goes on to where the device now ends, and takes the event
  // there; its sound follows straight on, and lead_after_cut of it is made
  // at once, so that the device holds more than it takes when it next takes.
  const std::uint64_t at = std::max(SoundAhead::cycle_of_sample(cut), now + 1);
  pacer_.start(at, clock_.now() - policy_.lead_after_cut + WallClockPacer::LEAD);
  in_step_.restart(at);
  settled_ = false;
  settled_at_ = at + policy_.settle_cycles;
  return at;
}

std::optional<std::uint64_t> RealTimeCore::rest_for_event(std::uint64_t now) {
  rest();
  // The device played the silence made ahead up to where it rested, and
  // the machine, asleep since its last moment, may not have made all of it
  // yet: it goes on to there first, and takes the event at the next moment,
  // so that the event's sound is not dropped as silence already played.
  const std::uint64_t at = SoundAhead::cycle_of_sample(ahead_.end());
  if (at <= now) return std::nullopt;
  cut_made_ = true;
  return at;
}

void RealTimeCore::key_taken(std::uint64_t now) {
  follow_up_until_ = now + KEY_FOLLOW_UP_CYCLES;
  // Silence waiting in the device would only hold the key's sound back: it
  // rests, and the sound wakes it with nothing ahead.
  if ((policy_.rests_after_cut || !cut_moment_) && only_silence_waits()) rest();
}

bool RealTimeCore::only_silence_waits() {
  return playing_ && !gathering_ && playing_sample() >= sound_end_;
}

void RealTimeCore::feed(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  sound_coming_ = false;
  keep_in_step(now);  // before the moment's sound is added: the lowest the device found
  machine.sync_audio();
  samples_.clear();
  sound_->render_until(now, samples_);
  if (tap_) tap_->heard(samples_);
  if (std::any_of(samples_.begin(), samples_.end(), sounds)) silent_since_ = now;
  if (!device_.live()) {
    // No device, or muted: the sound is made and let go, so that it starts
    // in step when it is wanted.
    playing_ = gathering_ = in_stretch_ = false;
    ahead_.forget(*sound_);
    starting_.clear();
    in_step_.hold(now);
    return;
  }
  const std::uint64_t made = sound_->synth().samples_rendered();
  ahead_.drop_made(*sound_, samples_);  // what was made ahead went out already
  const auto first_sound = std::find_if(samples_.begin(), samples_.end(), sounds);
  const bool silent = first_sound == samples_.end();
  const auto leading_silence = first_sound - samples_.begin();
  if (tap_) tap_->shape(samples_);  // in place: the first sound stays where it was
  if (gathering_) {
    starting_.insert(starting_.end(), samples_.begin(), samples_.end());
    samples_.clear();
  } else if (playing_) {
    if (now - silent_since_ >= REST_AFTER_CYCLES) {
      rest();  // what waits is silence
    } else {
      hand_in_step(now, made);
    }
    return;
  } else if (silent) {
    // A sound may be on its way: the device wakes with it once it comes.
    sound_coming_ = outputs_on(machine);
    if (now - silent_since_ >= CLOSE_AFTER_CYCLES) close();
    return;
  } else {
    // Waking: the silence before the sound is not worth waiting for, nor
    // is any put ahead of it. The machine runs on at once to make the start
    // level with its own sound (its moments fall due sooner by what is
    // missing), so that the device starts with the first sound.
    device_.rest();
    closed_ = false;
    playing_ = gathering_ = true;
    starting_.assign(samples_.begin() + leading_silence, samples_.end());
    samples_.clear();
    const microseconds has{static_cast<std::int64_t>(starting_.size() * 1'000'000 / RATE)};
    if (has < policy_.start_level) pacer_.shift(-(policy_.start_level - has));
    in_step_.restart(now);
    settled_ = false;
  }
  if (starting_.size() >= samples_in(policy_.start_level)) {
    gathering_ = false;
    samples_.swap(starting_);
    starting_.clear();
    hand_in_step(now, made);
  }
}

bool RealTimeCore::stalled() {
  // The one test of a stall, asked before every handing in step, the start
  // level of a woken device's included (when the page's output may still
  // count, from its clock, what it held before the rest).
  return !ahead() && device_.waiting() > samples_in(policy_.most_queued);
}

void RealTimeCore::device_latency(microseconds latency) {
  latency = std::clamp(latency, microseconds{0}, MOST_LATENCY);
  if (latency == latency_) return;
  latency_ = latency;
  policy_ = base_;
  policy_.start_level += latency;
  policy_.in_step.least += latency;
  policy_.cut_margin += latency;
  policy_.lead_after_cut += latency;
  in_step_ = QueueInStep(policy_.in_step);
  relearned_ = true;
}

void RealTimeCore::hand_in_step(std::uint64_t now, std::uint64_t end) {
  if (samples_.empty()) return;
  if (stalled() && policy_.after_stall == AfterStall::machine_waits) {
    const microseconds waits{static_cast<std::int64_t>(std::uint64_t{device_.waiting()} * 1'000'000 / RATE)};
    const microseconds excess = std::max(waits - policy_.start_level, microseconds{0});
    pacer_.shift(excess);
    // Reports meanwhile count the wait, not an excess to take away again.
    settled_at_ = now + policy_.settle_cycles + cycles_in(excess);
    in_step_.restart(now);
  } else if (stalled()) {
    const std::uint32_t waiting = device_.waiting();
    device_.rest();
    ahead_.cleared(*sound_, waiting);
    handed_.clear();
    sound_end_ = handed_end_;
    // Gathered again to the start level: the delay goes back where it belongs.
    gathering_ = true;
    starting_.assign(samples_.begin(), samples_.end());
    samples_.clear();
    return;
  }
  hand(end);
}

void RealTimeCore::hand(std::uint64_t end, std::uint32_t ask_below) {
  if (samples_.empty()) return;
  device_.queue(samples_, end, ask_below);
  // Kept, as one run with what came before when it follows on.
  if (end - samples_.size() != handed_end_) handed_.clear();
  handed_.insert(handed_.end(), samples_.begin(), samples_.end());
  handed_end_ = end;
  const auto last = std::find_if(samples_.rbegin(), samples_.rend(), sounds);
  if (last != samples_.rend()) sound_end_ = end - static_cast<std::uint64_t>(last - samples_.rbegin());
  const std::size_t still = device_.waiting();
  if (handed_.size() > still + HANDED_SLACK)
    handed_.erase(handed_.begin(), handed_.end() - static_cast<std::ptrdiff_t>(std::min(still, handed_.size())));
  samples_.clear();
}

void RealTimeCore::rest() {
  if (!playing_) return;
  const std::uint32_t waiting = device_.waiting();
  device_.rest();
  // What waited was not heard (see SoundAhead::cleared).
  ahead_.cleared(*sound_, waiting);
  playing_ = gathering_ = in_stretch_ = false;
  starting_.clear();
  handed_.clear();
  sound_end_ = handed_end_ = handed_end_ - std::min<std::uint64_t>(waiting, handed_end_);
}

void RealTimeCore::close() {
  if (closed_ || playing_) return;
  device_.close();
  closed_ = true;
}

void RealTimeCore::keep_in_step(std::uint64_t now) {
  if (relearned_) {  // a new rule: its steps begin now
    relearned_ = false;
    in_step_.restart(now);
  }
  // A device still gathering its start level has not begun to drain; one
  // that plays sound made ahead is followed, not steered (see follow).
  if (!taking() || ahead()) {
    in_step_.hold(now);
    settled_ = false;
    return;
  }
  if (const auto lowest = device_.lowest_waiting(); lowest && now >= settled_at_) {
    if (policy_.standing_excess > microseconds{0} && *lowest > policy_.in_step.least + policy_.standing_excess) {
      // Every sound would wait behind it until the steps took it away: it
      // goes at once, but for a little that the steps settle.
      const microseconds excess =
          std::min<microseconds>(*lowest - policy_.in_step.least - policy_.excess_kept, policy_.most_queued);
      pacer_.shift(excess);
      settled_at_ = now + policy_.settle_cycles + cycles_in(excess);
      in_step_.restart(now);
      return;
    }
    in_step_.saw(*lowest);
  }
  if (!in_step_.step(now, pacer_)) return;
  if (!settled_) {
    // The longer period from now on, and the period's worth more queued.
    settled_ = true;
    pacer_.shift(-cycles_to_wall(policy_.settled_period_cycles - SOUND_PERIOD_CYCLES));
  }
}

void RealTimeCore::make_ahead(platform::Machine& machine, bool event_waiting) {
  const std::uint64_t now = machine.now();
  if (!taking() || now < follow_up_until_ || event_waiting) return;
  if (device_.waiting() > samples_in(policy_.refill_below)) return;
  samples_.clear();
  const std::uint64_t handed = ahead_.end();
  const std::uint64_t made_to = ahead_.make(machine, *sound_, now + policy_.ahead_cycles, samples_);
  if (!in_stretch_ && made_to < now + policy_.least_ahead_cycles) {
    ahead_.cut(handed);  // in step after all: none of it was handed out
    samples_.clear();
    return;
  }
  if (made_to <= now) return;  // the program does not wait for a key
  ahead_to_ = made_to;
  in_stretch_ = true;
  if (tap_) tap_->shape(samples_);
  hand(ahead_.end(), static_cast<std::uint32_t>(samples_in(policy_.refill_at)));
  follow();
}

std::optional<std::uint64_t> RealTimeCore::sound_moment(std::uint64_t now) {
  if (now < follow_up_until_) return now + FOLLOW_UP_PERIOD_CYCLES;
  if (!playing_) return sound_coming_ ? std::optional(now + SOUND_PERIOD_CYCLES) : std::nullopt;
  if (!ahead()) return now + (settled_ ? policy_.settled_period_cycles : SOUND_PERIOD_CYCLES);
  // Just after the interrupt that ended the making, so that its effect is
  // seen at once; and, unless the device asks, once it holds refill_at.
  std::uint64_t moment = ahead_to_ >= now ? ahead_to_ + 1 : now + 1;
  if (policy_.wakes_to_refill) {
    const microseconds waiting{static_cast<std::int64_t>(std::uint64_t{device_.waiting()} * 1'000'000 / RATE)};
    const auto left = std::max(waiting - policy_.refill_at, microseconds{0});
    const std::uint64_t refill = pacer_.cycle_at(clock_.now() + std::chrono::duration_cast<Clock::duration>(left));
    moment = ahead_to_ >= now ? std::min(moment, refill) : refill;
  }
  return moment;
}

std::optional<std::uint64_t> RealTimeCore::close_moment(std::uint64_t now) {
  if (!policy_.wakes_to_close || playing_ || closed_ || !device_.live()) return std::nullopt;
  return std::max(silent_since_ + CLOSE_AFTER_CYCLES, now + 1);
}

}  // namespace host
