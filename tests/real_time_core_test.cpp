// The real-time core on a fake sound device and a fake clock, driving the
// real program: the title tune, then the first question waiting for a key
// with the tune playing on, so that sound is made ahead. Whatever the device
// does (stall, rest, lag behind a cut), every sample it plays is the sample
// the machine makes in step at that number, none is played twice, and a key
// is heard soon after it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "host/sound/real_time_core.h"
#include "host/sound/real_time_policies.h"
#include "host/sound/sound_output.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"

namespace {

using namespace std::chrono_literals;
using Clock = host::WallClock::Clock;
constexpr std::int64_t RATE = host::BandLimitedSynth::SAMPLE_RATE;

class FakeClock final : public host::WallClock {
 public:
  Clock::time_point now() const override { return t; }
  Clock::time_point t{};
};

// A device that takes `block` samples at a time at 48 kHz of the fake clock.
// What the core tells it arrives `lag` later (the page's worklet, across
// threads; zero: a card held still under its lock), and meanwhile it plays
// on. It can stall: take nothing for a while.
class FakeDevice final : public host::SoundDevice {
 public:
  struct Played {
    std::uint64_t number;
    std::int16_t value;
    Clock::time_point at;
  };

  FakeDevice(const FakeClock& clock, std::size_t block, Clock::duration lag, std::size_t start_level)
      : clock_(clock), block_(block), lag_(lag), start_level_(start_level) {}

  bool live() override { return true; }
  std::uint32_t waiting() override {
    return static_cast<std::uint32_t>(sent_end_ - std::min(sent_end_, position()));
  }
  std::optional<std::chrono::microseconds> lowest_waiting() override {
    if (lag_ == Clock::duration::zero()) return std::chrono::microseconds{std::uint64_t{waiting()} * 1'000'000 / RATE};
    const auto low = lowest_;
    lowest_.reset();
    return low;
  }
  void queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t) override {
    const std::uint64_t first = end - samples.size();
    send({Message::queue, first, {samples.begin(), samples.end()}});
    sent_end_ = end;
  }
  void cut(const std::function<Kept(std::uint64_t)>& where) override {
    const Kept kept = where(position());
    // What is kept must be what waits: a card re-queues it from there.
    std::vector<std::int16_t> waiting_now;
    for (const auto& s : queue_)
      if (s.number >= position() && s.number < kept.end) waiting_now.push_back(s.value);
    if (lag_ == Clock::duration::zero() && !std::equal(waiting_now.begin(), waiting_now.end(), kept.kept.begin(), kept.kept.end()))
      ++wrong_kept;
    send({Message::cut, kept.end, {}});
    sent_end_ = std::min(sent_end_, kept.end);
  }
  void rest() override {
    sent_end_ = position();
    send({Message::rest, 0, {}});
    ++rests;
    rest_walls.push_back(clock_.t);
  }
  void close() override { ++closes; }

  // Plays up to the fake clock's now.
  void play_on() {
    while (true) {
      deliver(std::min(clock_.t, next_take_));
      if (next_take_ > clock_.t) break;
      if (next_take_ >= stall_from && next_take_ < stall_to) {
        next_take_ = stall_to;
        continue;
      }
      if (!resting_) take_block();
      next_take_ += std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(block_ * 1'000'000'000 / RATE));
    }
  }

  std::vector<Played> played;
  std::vector<Clock::time_point> rest_walls;
  int rests = 0, closes = 0, dry_blocks = 0, wrong_kept = 0, late_cuts = 0, short_starts = 0;
  Clock::time_point stall_from = Clock::time_point::max(), stall_to = Clock::time_point::max();

 private:
  struct Message {
    enum Kind { queue, cut, rest } kind;
    std::uint64_t at;
    std::vector<std::int16_t> samples;
    Clock::time_point due{};
  };
  struct Sample {
    std::uint64_t number;
    std::int16_t value;
  };

  // Where the device plays, as the core may know it: exact for a card, the
  // same guess for the page, which its messages then arrive behind.
  std::uint64_t position() const { return queue_.empty() ? played_to_ : queue_.front().number; }

  void send(Message m) {
    m.due = clock_.t + lag_;
    sent_.push_back(std::move(m));
    deliver(clock_.t);
  }
  void deliver(Clock::time_point until) {
    while (!sent_.empty() && sent_.front().due <= until) {
      Message m = std::move(sent_.front());
      sent_.pop_front();
      if (m.kind == Message::rest) {
        queue_.clear();
        resting_ = true;
      } else if (m.kind == Message::cut) {
        if (m.at < played_to_) ++late_cuts;  // it played on past the cut before it heard of it
        while (!queue_.empty() && queue_.back().number >= m.at) queue_.pop_back();
      } else {
        if (resting_) {
          next_take_ = std::max(next_take_, m.due);  // starts as it hears
          if (m.samples.size() < start_level_) ++short_starts;  // and would soon run dry
        }
        resting_ = false;
        if (queue_.empty()) played_to_ = std::max(played_to_, m.at);  // starts afresh there
        while (!queue_.empty() && queue_.back().number >= m.at) queue_.pop_back();
        for (std::size_t i = 0; i < m.samples.size(); ++i) {
          const std::uint64_t n = m.at + i;
          if (n >= played_to_) queue_.push_back({n, m.samples[i]});  // what is past plays no more
        }
      }
    }
  }
  void take_block() {
    bool dry = false;
    for (std::size_t i = 0; i < block_; ++i) {
      if (queue_.empty()) {
        dry = true;
        continue;
      }
      played.push_back({queue_.front().number, queue_.front().value, next_take_});
      played_to_ = queue_.front().number + 1;
      queue_.pop_front();
    }
    if (dry && !played.empty()) ++dry_blocks;
    const std::uint64_t left = queue_.size();
    const auto low = std::chrono::microseconds{left * 1'000'000 / RATE};
    if (!lowest_ || low < *lowest_) lowest_ = low;
  }

  const FakeClock& clock_;
  std::size_t block_;
  Clock::duration lag_;
  std::size_t start_level_;
  std::deque<Sample> queue_;
  std::deque<Message> sent_;
  std::uint64_t played_to_ = 0, sent_end_ = 0;
  bool resting_ = true;
  Clock::time_point next_take_{};
  std::optional<std::chrono::microseconds> lowest_;
};

// What happens to the front end, by the fake wall clock.
struct Script {
  std::uint8_t machine = platform::PCJR_MACHINE_ID;
  host::RealTimeCore::Policy policy = host::CARD_POLICY;
  std::size_t block = 480;
  Clock::duration lag{};
  std::chrono::microseconds told_latency{};  // what the front end measured of lag, and tells the core
  std::vector<Clock::duration> keys;  // Space at the first (past the title), then Y
  std::optional<Clock::duration> hold_at;
  Clock::duration hold_for{};
  std::optional<Clock::duration> stall_at;
  Clock::duration stall_for{};
  std::optional<Clock::duration> freeze_at;  // the front end itself held up, the device playing on
  Clock::duration freeze_for{};
  Clock::duration off_at = 5s;
  // While the sound asks for no moment, the front end sleeps to the
  // machine's next change, as the window and the page do, rather than
  // waking for every frame.
  bool sleeps_to_changes = false;
};

// A front end as thin as the window and the page: it takes its moments from
// the core and sleeps until they are due, on the fake clock, and a key
// coming during a sleep ends it.
class Front final : public platform::Host {
 public:
  Front(const Script& script, host::SoundOutput& sound)
      : script_(script),
        device_(clock_, script.block, script.lag,
                static_cast<std::size_t>(script.policy.start_level.count() * RATE / 1'000'000)),
        core_(script.policy, device_, clock_),
        sound_(sound) {
    core_.device_latency(script.told_latency);
    if (script.stall_at) {
      device_.stall_from = clock_.t + *script.stall_at;
      device_.stall_to = device_.stall_from + script.stall_for;
    }
  }
  void start(std::uint64_t cycle) { core_.start(sound_, cycle); }

  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& m) override {
    const std::uint64_t now = m.now();
    if (script_.freeze_at && !frozen_ && clock_.t - Clock::time_point{} >= *script_.freeze_at) {
      frozen_ = true;
      clock_.t += script_.freeze_for;
      device_.play_on();
    }
    if (const auto at = core_.begin_moment(now, [&] { return key_waiting_; })) {
      next_ = *at;
      return;
    }
    if (key_waiting_) {
      key_waiting_ = false;
      const bool space = key_cycles.empty();
      m.press_key(space ? platform::KeyPress{' ', 0x39} : platform::KeyPress{'y', 0x15});
      key_cycles.push_back(now);
      core_.key_taken(now);
    }
    if (hold_due() && !held_) {
      held_ = true;
      core_.hold();
      clock_.t += script_.hold_for;
      core_.go_on(now);
    }
    core_.feed(m);
    core_.make_ahead(m, key_waiting_);
    if (clock_.t - Clock::time_point{} >= script_.off_at) {
      m.switch_off();
      return;
    }
    std::uint64_t moment = now + host::RealTimeMoments::FRAME_CYCLES;
    if (const auto sound = core_.sound_moment(now)) {
      moment = std::min(moment, *sound);
    } else if (script_.sleeps_to_changes) {
      const std::uint64_t quiet = m.waiting_for_key() ? m.unchanged_until(now + platform::TIMER_HZ) : m.quiet_until();
      if (quiet > now) moment = quiet + 1;
    }
    if (const auto close = core_.close_moment(now)) moment = std::min(moment, *close);
    moment = std::max(moment, now + 1);
    sleep_until(core_.pacer().due(moment), now, moment);
  }

  std::vector<std::uint64_t> key_cycles;
  std::vector<Clock::time_point> key_walls;
  FakeDevice& device() { return device_; }
  std::chrono::microseconds most_waiting_between(Clock::time_point from, Clock::time_point to) const {
    std::chrono::microseconds most{0};
    for (const auto& [at, waiting] : waiting_seen_)
      if (at >= from && at < to) most = std::max(most, waiting);
    return most;
  }

 private:
  bool hold_due() const { return script_.hold_at && clock_.t - Clock::time_point{} >= *script_.hold_at; }
  void sleep_until(Clock::time_point due, std::uint64_t now, std::uint64_t moment) {
    next_ = moment;
    if (due <= clock_.t) return;
    const std::size_t k = key_walls.size();
    if (k < script_.keys.size() && Clock::time_point{} + script_.keys[k] <= due) {
      clock_.t = std::max(clock_.t, Clock::time_point{} + script_.keys[k]);
      key_walls.push_back(clock_.t);
      key_waiting_ = true;
      next_ = now + 1;  // taken at once, where virtual time stands
    } else {
      clock_.t = due;
    }
    device_.play_on();
    waiting_seen_.emplace_back(clock_.t, std::chrono::microseconds{std::uint64_t{device_.waiting()} * 1'000'000 / RATE});
  }

  const Script& script_;
  FakeClock clock_;
  FakeDevice device_;
  host::RealTimeCore core_;
  host::SoundOutput& sound_;
  std::uint64_t next_ = 0;
  bool key_waiting_ = false;
  bool held_ = false, frozen_ = false;
  std::vector<std::pair<Clock::time_point, std::chrono::microseconds>> waiting_seen_;
};

// The machine's sound made in step, with the keys at the cycles they were
// taken at: what every sample played should be.
class InStep final : public platform::Host {
 public:
  InStep(host::SoundOutput& sound, const std::vector<std::uint64_t>& keys, std::uint64_t off)
      : sound_(sound), keys_(keys), off_(off) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& m) override {
    const std::uint64_t now = m.now();
    m.sync_audio();
    sound_.render_until(now, samples);
    if (now >= off_) {
      m.switch_off();
      return;
    }
    if (k_ < keys_.size() && now == keys_[k_])
      m.press_key(k_++ == 0 ? platform::KeyPress{' ', 0x39} : platform::KeyPress{'y', 0x15});
    next_ = std::min(now + 1193, k_ < keys_.size() ? keys_[k_] : off_);
    next_ = std::min(next_, off_);
  }
  std::vector<std::int16_t> samples;

 private:
  host::SoundOutput& sound_;
  std::vector<std::uint64_t> keys_;
  std::uint64_t off_;
  std::uint64_t next_ = 0;
  std::size_t k_ = 0;
};

struct Outcome {
  std::vector<FakeDevice::Played> played;
  std::vector<std::int16_t> in_step;
  std::vector<std::uint64_t> key_cycles;
  std::vector<Clock::time_point> key_walls, rest_walls;
  int rests = 0, dry_blocks = 0, wrong_kept = 0, late_cuts = 0, short_starts = 0;
  std::chrono::microseconds most_waiting_late{0};    // over the last second
  std::chrono::microseconds most_waiting_thawed{0};  // over the half second after a hold-up
};

Outcome play(const Script& script) {
  Outcome r;
  std::uint64_t off = 0;
  {
    platform::Machine machine({script.machine});
    host::SoundOutput sound(false);
    Front front(script, sound);
    machine.power_on();
    machine.attach_host(&front);
    machine.attach_audio(&sound.sink());
    front.start(machine.now());
    bobblekin::run_program(machine);
    off = machine.now();
    r.played = front.device().played;
    r.key_cycles = front.key_cycles;
    r.key_walls = front.key_walls;
    r.rests = front.device().rests;
    r.rest_walls = front.device().rest_walls;
    r.dry_blocks = front.device().dry_blocks;
    r.wrong_kept = front.device().wrong_kept;
    r.late_cuts = front.device().late_cuts;
    r.short_starts = front.device().short_starts;
    const Clock::time_point zero{};
    r.most_waiting_late = front.most_waiting_between(zero + script.off_at - 1s, zero + script.off_at);
    if (script.freeze_at) {
      const Clock::time_point thawed = zero + *script.freeze_at + script.freeze_for;
      r.most_waiting_thawed = front.most_waiting_between(thawed, thawed + 500ms);
    }
  }
  platform::Machine machine({script.machine});
  host::SoundOutput sound(false);
  InStep in_step(sound, r.key_cycles, off + platform::TIMER_HZ);  // and what was made ahead past it
  machine.power_on();
  machine.attach_host(&in_step);
  machine.attach_audio(&sound.sink());
  bobblekin::run_program(machine);
  r.in_step = std::move(in_step.samples);
  return r;
}

// Every sample played is the in-step sample of its number, in order, once;
// or silence, which a device that stalled may play of its own. A cut kept
// what waited, and a device woke with its start level in hand.
void expect_in_step(const Outcome& r) {
  ASSERT_FALSE(r.played.empty());
  std::size_t wrong = 0, again = 0;
  for (std::size_t i = 0; i < r.played.size(); ++i) {
    const auto& p = r.played[i];
    if (p.value != 0 && (p.number >= r.in_step.size() || p.value != r.in_step[p.number])) ++wrong;
    if (i > 0 && p.number <= r.played[i - 1].number) ++again;
  }
  EXPECT_EQ(wrong, 0u) << "samples played that the machine did not make there";
  EXPECT_EQ(again, 0u) << "samples played out of order or twice";
  EXPECT_EQ(r.wrong_kept, 0) << "a cut kept samples other than those waiting";
  EXPECT_EQ(r.short_starts, 0) << "a device woke with less than its start level";
}

// No sound the machine made was left out, from `from` to the last played.
std::size_t sound_left_out(const Outcome& r, std::uint64_t from) {
  std::vector<bool> heard(r.in_step.size(), false);
  for (const auto& p : r.played)
    if (p.number < heard.size()) heard[p.number] = true;
  const std::uint64_t last = r.played.back().number;
  std::size_t left_out = 0;
  for (std::uint64_t n = from; n < last && n < r.in_step.size(); ++n)
    if (r.in_step[n] != 0 && !heard[n]) ++left_out;
  return left_out;
}

// How long after the key the first sample at or past its cycle was played.
Clock::duration key_to_device(const Outcome& r, std::size_t key) {
  const std::uint64_t sample = r.in_step.size() > 0 ? host::BandLimitedSynth().samples_due(r.key_cycles.at(key)) : 0;
  for (const auto& p : r.played)
    if (p.number >= sample) return p.at - r.key_walls.at(key);
  return Clock::duration::max();
}

struct Device {
  const char* what;
  host::RealTimeCore::Policy policy;
  std::size_t block;
  Clock::duration lag;
  std::chrono::microseconds told_latency{};
};
const Device DEVICES[] = {
    {"the window's card", host::CARD_POLICY, 480, Clock::duration::zero()},
    // The page's output: blocks of 128 frames, and a cut that crosses to
    // its thread in 4 ms.
    {"the page's output", host::PAGE_POLICY, 128, 4ms},
    // One whose messages cross only between bursts of rendering, 25 ms
    // late, as the page measured (and a quantum).
    {"the page's output, its messages 25 ms late", host::PAGE_POLICY, 128, 25ms, 27'667us},
};

Script on(const Device& d) {
  Script s;
  s.policy = d.policy;
  s.block = d.block;
  s.lag = d.lag;
  s.told_latency = d.told_latency;
  return s;
}

// A key while the tune plays on under the question cuts what was made ahead
// its margin past where the device plays: the device never plays past the
// cut what the key took away, and hears the key that soon after.
TEST(RealTimeCore, AKeyCutsWhatWasMadeAheadItsMarginOnAndIsHeardThatSoon) {
  for (const Device& d : DEVICES) {
    for (const auto key_at : {2500ms, 3210ms, 4050ms}) {
      SCOPED_TRACE(d.what);
      SCOPED_TRACE(key_at.count());
      Script s = on(d);
      s.keys = {1s, key_at};
      const Outcome r = play(s);
      ASSERT_EQ(r.key_cycles.size(), 2u);
      expect_in_step(r);
      EXPECT_EQ(sound_left_out(r, 0), 0u);
      EXPECT_EQ(r.late_cuts, 0);
      EXPECT_EQ(r.dry_blocks, 0);
      const auto delay = key_to_device(r, 1);
      const auto block = std::chrono::nanoseconds(d.block * 1'000'000'000 / RATE);
      EXPECT_GE(delay, d.policy.cut_margin + d.told_latency - block);
      EXPECT_LE(delay, d.policy.cut_margin + d.told_latency + block + 1ms);
    }
  }
}

// A key in a rest of the tune, with only silence waiting up to the cut: the
// window's card rests, and the key's sound is not held back behind the
// silence. The page's output, which a rest would not stop in time, keeps
// its place from the cut, and plays no more than the cut's margin of it.
TEST(RealTimeCore, AKeyBehindSilenceRestsTheCardAndIsNotHeldBack) {
  // A rest of the tune while the question waits, found in the sound alone:
  // the PC's speaker is silent in its rests.
  Script probe = on(DEVICES[0]);
  probe.machine = platform::PC_MACHINE_ID;
  probe.keys = {1s};
  probe.off_at = 10s;
  const Outcome quiet = play(probe);
  const std::uint64_t from = static_cast<std::uint64_t>(2 * RATE);
  std::optional<std::uint64_t> rest_at;
  for (std::uint64_t n = from, run_from = from; n < quiet.in_step.size(); ++n) {
    if (quiet.in_step[n] != 0) run_from = n + 1;
    if (n + 1 - run_from >= static_cast<std::uint64_t>(RATE / 10)) {
      rest_at = run_from;
      break;
    }
  }
  ASSERT_TRUE(rest_at) << "no rest of a tenth of a second in the tune";
  for (const Device& d : DEVICES) {
    SCOPED_TRACE(d.what);
    Script s = on(d);
    s.machine = platform::PC_MACHINE_ID;
    // 40 ms into the rest, give or take how far the device plays behind
    // the wall clock.
    s.keys = {1s, std::chrono::milliseconds(*rest_at * 1000 / RATE + 40)};
    const Outcome r = play(s);
    ASSERT_EQ(r.key_cycles.size(), 2u);
    expect_in_step(r);
    const bool rested = std::count(r.rest_walls.begin(), r.rest_walls.end(), r.key_walls[1]) > 0;
    EXPECT_EQ(rested, d.policy.rests_after_cut);
    if (d.policy.rests_after_cut) {
      // The first samples played once the device heard of the key are
      // sound: no silence kept ahead of it.
      const auto after = std::find_if(r.played.begin(), r.played.end(),
                                      [&](const FakeDevice::Played& p) { return p.at > r.key_walls[1] + d.lag; });
      ASSERT_NE(after, r.played.end());
      EXPECT_NE(after->value, 0) << "silence played at sample " << after->number << " after the key";
    } else {
      const auto block = std::chrono::nanoseconds(d.block * 1'000'000'000 / RATE);
      EXPECT_LE(key_to_device(r, 1), d.policy.cut_margin + d.told_latency + block + 1ms);
    }
  }
}

// The window paused while sound made ahead waits in the device: what waited
// was not heard, and is played after the pause; what was heard before it is
// not played again.
TEST(RealTimeCore, ARestWhileSoundMadeAheadWaitsLeavesNoSoundOutNorPlaysAnyTwice) {
  for (const Device& d : DEVICES) {
    for (const auto hold_at : {2300ms, 3100ms}) {
      SCOPED_TRACE(d.what);
      SCOPED_TRACE(hold_at.count());
      Script s = on(d);
      s.keys = {1s};
      s.hold_at = hold_at;
      s.hold_for = 700ms;
      const Outcome r = play(s);
      expect_in_step(r);
      EXPECT_EQ(sound_left_out(r, 0), 0u);
      EXPECT_GE(r.rests, 1);
    }
  }
}

// A front end that sleeps from one change of the machine to the next (the
// title's wait is seen through) still starts the device with the tune's
// first sound, though that comes out of the machine's outputs a little after
// the ports were written, and no change follows for a quarter of a second.
TEST(RealTimeCore, ADeviceNotYetPlayingWakesWithTheFirstSoundThoughNoChangeFollows) {
  for (const std::uint8_t machine : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    for (const Device& d : DEVICES) {
      SCOPED_TRACE(d.what);
      Script s = on(d);
      s.machine = machine;
      s.keys = {};
      s.sleeps_to_changes = true;
      s.off_at = 2s;
      const Outcome r = play(s);
      expect_in_step(r);
      EXPECT_EQ(sound_left_out(r, 0), 0u);
    }
  }
}

// A device that stops taking for longer than most_queued while the machine
// plays in step (the title, with nothing made ahead, as while the program is
// busy): the queue comes back to where it is kept, either with what
// waited dropped (the window's card starts again) or with nothing dropped,
// the machine waiting for the device (the page's output, which may be a
// device slow to wake).
TEST(RealTimeCore, ADeviceThatStallsIsStartedAgainAndTheDelayComesBack) {
  for (const Device& d : DEVICES) {
    SCOPED_TRACE(d.what);
    Script s = on(d);
    s.keys = {};
    s.policy.ahead_cycles = 0;  // in step, all along
    s.stall_at = 500ms;
    s.stall_for = 400ms;
    s.off_at = 4s;
    const Outcome r = play(s);
    expect_in_step(r);
    if (d.policy.after_stall == host::RealTimeCore::AfterStall::machine_waits) {
      EXPECT_EQ(sound_left_out(r, 0), 0u);
    } else {
      EXPECT_GE(r.rests, 1);
    }
    EXPECT_LT(r.most_waiting_late, 40ms + d.told_latency);  // the latency is kept queued too
  }
}

// The front end itself held up for a second (the window dragged, the
// computer busy) while the device played on and ran dry: the machine goes on
// from where it stood against the clock of now, rather than race through
// the second to catch up and fill the device with it.
TEST(RealTimeCore, AfterTheFrontEndWasHeldUpTheMachineDoesNotRaceToCatchUp) {
  for (const Device& d : DEVICES) {
    SCOPED_TRACE(d.what);
    Script s = on(d);
    s.keys = {};
    s.policy.ahead_cycles = 0;  // in step
    s.freeze_at = 500ms;
    s.freeze_for = 1s;
    s.off_at = 3s;
    const Outcome r = play(s);
    expect_in_step(r);
    EXPECT_LT(r.most_waiting_thawed, 60ms);
  }
}

}  // namespace
