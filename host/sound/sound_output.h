#pragma once
#include <cstdint>
#include <vector>

#include "host/sound/audio_mixer.h"
#include "host/sound/band_limited_synth.h"

namespace host {

// The front ends' sound: the machine reports to the synthesizer, which hears
// the machine's ways out through the small speakers' filters unless raw,
// into 48 kHz mono 16-bit samples.
class SoundOutput final : private platform::AudioSink {
 public:
  explicit SoundOutput(bool raw) : raw_(raw), synth_(AudioMixer::ears(platform::SoundOutlets::pc_speaker, raw)) {}
  platform::AudioSink& sink() { return *this; }
  const BandLimitedSynth& synth() const { return synth_; }
  // Before the machine is attached, for one that has already run to `cycle`.
  void start_at(std::uint64_t cycle) { synth_.start_at(cycle); }

  // Appends every sample before `cycle` (see BandLimitedSynth::render_until).
  void render_until(std::uint64_t cycle, std::vector<std::int16_t>& out) { synth_.render_until(cycle, out); }

 private:
  // The machine says which it is as it is attached: its speakers are heard.
  void outlets(platform::SoundOutlets outlets) override {
    synth_.listen(AudioMixer::ears(outlets, raw_));
    synth_.outlets(outlets);
  }
  void speaker_level(std::uint64_t cycle, bool high) override { synth_.speaker_level(cycle, high); }
  void audio_source(std::uint64_t cycle, platform::AudioSource source) override { synth_.audio_source(cycle, source); }
  void chip_divisor(std::uint64_t cycle, int channel, std::uint16_t divisor) override {
    synth_.chip_divisor(cycle, channel, divisor);
  }
  void chip_attenuation(std::uint64_t cycle, int channel, std::uint8_t attenuation) override {
    synth_.chip_attenuation(cycle, channel, attenuation);
  }

  bool raw_;
  BandLimitedSynth synth_;
};

}  // namespace host
