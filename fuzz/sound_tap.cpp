#include "fuzz/sound_tap.h"

#include <cstdlib>
#include <vector>

#include "host/shared/band_limited_synth.h"

namespace fuzz {

using Synth = host::BandLimitedSynth;

struct SoundTap::Parts {
  Synth synth;
  std::vector<Synth::Frame> frames;
};

SoundTap::SoundTap() : parts_(std::make_unique<Parts>()) {}
SoundTap::~SoundTap() = default;

void SoundTap::attach(platform::Machine& machine) { machine.attach_audio(&parts_->synth); }

bool SoundTap::pull(platform::Machine& machine) {
  if (!fault_.empty()) return false;
  machine.sync_audio();
  parts_->frames.clear();
  parts_->synth.render_until(machine.now(), parts_->frames);
  samples_ += parts_->frames.size();
  // Sample n lies at n * TIMER_HZ / SAMPLE_RATE cycles: those before now.
  const std::uint64_t expected =
      (machine.now() * Synth::SAMPLE_RATE + platform::TIMER_HZ - 1) / platform::TIMER_HZ;
  if (samples_ != expected || parts_->synth.samples_rendered() != expected) {
    fault_ = "sound: " + std::to_string(samples_) + " samples by cycle " + std::to_string(machine.now()) +
             ", expected " + std::to_string(expected);
    return false;
  }
  constexpr std::int32_t full_scale = 32767 << Synth::FRAME_BITS;
  for (const Synth::Frame& frame : parts_->frames)
    for (std::int32_t v : frame)
      if (std::abs(v) > full_scale) {
        fault_ = "sound: a sample beyond full scale, " + std::to_string(v >> Synth::FRAME_BITS);
        return false;
      }
  return true;
}

}  // namespace fuzz
