// Sound made ahead while the program waits for a key: handed out, dropped when
// made again, and cut where a key is taken, it is the sound made in step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/sound/sound_ahead.h"
#include "host/sound/sound_output.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"

namespace {

// Hands out the machine's sound as a front end playing to a device would:
// in step, a moment every millisecond or so; or ahead, making as far ahead
// as it can each time and waking a little before the end of it. Either way
// it presses Space at SPACE_AT (the title waits for it counting ticks, which
// is no wait for a key alone, so no sound is made ahead there), Y at `key_at`
// and switches off at `off_at`, moments of its own.
class Feeding final : public platform::Host {
 public:
  static constexpr std::uint64_t SPACE_AT = platform::TIMER_HZ;
  Feeding(host::SoundOutput& sound, bool ahead, std::uint64_t key_at, std::uint64_t off_at)
      : sound_(sound), ahead_(ahead), key_at_(key_at), off_at_(off_at) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& m) override {
    const std::uint64_t now = m.now();
    m.sync_audio();
    samples_.clear();
    sound_.render_until(now, samples_);
    if (ahead_) made_.drop_made(sound_, samples_);
    handed.insert(handed.end(), samples_.begin(), samples_.end());
    if (now >= off_at_) {
      handed.resize(sound_.synth().samples_rendered());  // heard up to the switch, as the in-step sound
      m.switch_off();
      return;
    }
    if (now == SPACE_AT) m.press_key({' ', 0x39});  // past the title, to the first question
    if (now == key_at_) {
      if (ahead_ && made_.ahead_of(sound_)) {
        made_.cut(sound_.synth().samples_rendered());
        handed.resize(sound_.synth().samples_rendered());
        ++cuts;
      }
      m.press_key({'y', 0x15});
    }
    next_ = now + 1193;
    if (ahead_) {
      samples_.clear();
      const std::uint64_t made_to = made_.make(m, sound_, now + platform::TIMER_HZ / 4, samples_);
      made_ahead += samples_.size();
      handed.insert(handed.end(), samples_.begin(), samples_.end());
      if (made_to > now + platform::TIMER_HZ / 20) next_ = made_to - platform::TIMER_HZ / 20;
    }
    if (now < SPACE_AT) next_ = std::min(next_, SPACE_AT);
    if (now < key_at_) next_ = std::min(next_, key_at_);
    next_ = std::min(next_, off_at_);
  }

  std::vector<std::int16_t> handed;
  std::uint64_t made_ahead = 0;
  int cuts = 0;

 private:
  host::SoundOutput& sound_;
  bool ahead_;
  std::uint64_t key_at_, off_at_;
  std::uint64_t next_ = 0;
  host::SoundAhead made_;
  std::vector<std::int16_t> samples_;
};

std::vector<std::int16_t> heard(bool ahead, std::uint64_t key_at, int* cuts = nullptr,
                                std::uint64_t* made_ahead = nullptr) {
  platform::Machine machine({platform::PCJR_MACHINE_ID});
  host::SoundOutput sound(false);
  Feeding feeding(sound, ahead, key_at, key_at + platform::cycles_from_seconds(3.0));
  machine.power_on();
  machine.attach_host(&feeding);
  machine.attach_audio(&sound.sink());
  bobblekin::run_program(machine);
  if (cuts) *cuts = feeding.cuts;
  if (made_ahead) *made_ahead = feeding.made_ahead;
  return feeding.handed;
}

// The title tune plays on while the first question waits for a key; after
// the key the program answers with sounds of its own, which no sound made
// ahead may hide.
TEST(SoundAhead, WhatIsMadeAheadAndCutAtTheKeyIsTheSoundMadeInStep) {
  for (const double key_seconds : {2.5, 7.31}) {
    SCOPED_TRACE(key_seconds);
    const std::uint64_t key_at = platform::cycles_from_seconds(key_seconds);
    int cuts = 0;
    std::uint64_t made_ahead = 0;
    const std::vector<std::int16_t> ahead = heard(true, key_at, &cuts, &made_ahead);
    const std::vector<std::int16_t> in_step = heard(false, key_at);
    EXPECT_EQ(cuts, 1);
    EXPECT_GT(made_ahead, std::uint64_t{host::BandLimitedSynth::SAMPLE_RATE});
    ASSERT_GT(in_step.size(), static_cast<std::size_t>(key_seconds + 2) * host::BandLimitedSynth::SAMPLE_RATE);
    ASSERT_EQ(ahead.size(), in_step.size());
    EXPECT_TRUE(ahead == in_step);
  }
}

TEST(SoundAhead, TheCycleOfASampleIsTheFirstThatHasMadeIt) {
  for (const std::uint64_t sample : {0ull, 1ull, 2ull, 47'999ull, 48'000ull, 48'001ull, 123'456'789ull}) {
    SCOPED_TRACE(sample);
    host::BandLimitedSynth synth;
    const std::uint64_t cycle = host::SoundAhead::cycle_of_sample(sample);
    EXPECT_EQ(synth.samples_due(cycle), sample);
    if (cycle > 0) {
      EXPECT_EQ(synth.samples_due(cycle - 1), sample - 1);
    }
  }
}

}  // namespace
