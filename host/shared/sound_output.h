#pragma once
#include <cstdint>
#include <vector>

#include "host/shared/audio_mixer.h"
#include "host/shared/band_limited_synth.h"

namespace host {

// The front ends' sound: the machine reports to the synthesizer, and what it
// renders is mixed, through the small speakers' filters unless raw, into
// 48 kHz mono 16-bit samples.
class SoundOutput {
 public:
  explicit SoundOutput(bool raw) : mixer_(raw) {}
  platform::AudioSink& sink() { return synth_; }
  const BandLimitedSynth& synth() const { return synth_; }

  // Appends every sample before `cycle` (see BandLimitedSynth::render_until).
  void render_until(std::uint64_t cycle, std::vector<std::int16_t>& out) { mixer_.render_until(synth_, cycle, out); }

 private:
  BandLimitedSynth synth_;
  AudioMixer mixer_;
};

}  // namespace host
