#include "fuzz/sound_tap.h"

#include <cstdlib>
#include <vector>

#include "host/sound/sound_output.h"

namespace fuzz {

using Synth = host::BandLimitedSynth;

// The sound as it leaves the program: through the speakers' filters, where
// the peaks are highest.
struct SoundTap::Parts {
  host::SoundOutput sound{false};
  std::vector<std::int16_t> samples;
};

SoundTap::SoundTap() : parts_(std::make_unique<Parts>()) {}
SoundTap::~SoundTap() = default;

void SoundTap::attach(platform::Machine& machine) { machine.attach_audio(&parts_->sound.sink()); }

bool SoundTap::pull(platform::Machine& machine) {
  if (!fault_.empty()) return false;
  machine.sync_audio();
  parts_->samples.clear();
  parts_->sound.render_until(machine.now(), parts_->samples);
  samples_ += parts_->samples.size();
  // Sample n lies at n * TIMER_HZ / SAMPLE_RATE cycles: those before now.
  const std::uint64_t expected =
      (machine.now() * Synth::SAMPLE_RATE + platform::TIMER_HZ - 1) / platform::TIMER_HZ;
  if (samples_ != expected || parts_->sound.synth().samples_rendered() != expected) {
    fault_ = "sound: " + std::to_string(samples_) + " samples by cycle " + std::to_string(machine.now()) +
             ", expected " + std::to_string(expected);
    return false;
  }
  // The output is held to 16 bits: a sample at either end was clipped.
  for (const std::int16_t v : parts_->samples)
    if (v == 32767 || v == -32768) {
      fault_ = "sound: a sample clipped at full scale, " + std::to_string(v);
      return false;
    }
  return true;
}

}  // namespace fuzz
