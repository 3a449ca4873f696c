#include "host/audio_mixer.h"

#include <algorithm>

namespace host {

namespace {
constexpr int GAIN_BITS = 16;
constexpr std::int64_t gain(int share) {
  return (static_cast<std::int64_t>(share) << GAIN_BITS) / BandLimitedSynth::STEP_HEIGHT;
}
constexpr std::int64_t BEEPER_GAIN = gain(AudioMixer::BEEPER_SHARE);
constexpr std::int64_t AUDIO_OUT_GAIN = gain(AudioMixer::AUDIO_OUT_SHARE);
constexpr int OUT_SHIFT = GAIN_BITS + BandLimitedSynth::FRAME_BITS;
}  // namespace

AudioMixer::AudioMixer(bool raw)
    : raw_(raw),
      pc_speaker_(PC_SPEAKER, BandLimitedSynth::SAMPLE_RATE),
      beeper_(PCJR_BEEPER, BandLimitedSynth::SAMPLE_RATE),
      monitor_(MONITOR_SPEAKER, BandLimitedSynth::SAMPLE_RATE) {}

void AudioMixer::mix(const std::vector<BandLimitedSynth::Frame>& frames, platform::SoundOutlets outlets,
                     std::vector<std::int16_t>& out) {
  const bool pcjr = outlets == platform::SoundOutlets::pcjr;
  for (const BandLimitedSynth::Frame& f : frames) {
    std::int64_t speaker = f[BandLimitedSynth::SPEAKER];
    std::int64_t audio_out = f[BandLimitedSynth::AUDIO_OUT];
    std::int64_t sum = 0;
    if (pcjr) {
      if (!raw_) {
        speaker = beeper_.process(speaker);
        audio_out = monitor_.process(audio_out);
      }
      sum = BEEPER_GAIN * speaker + AUDIO_OUT_GAIN * audio_out;
    } else {
      if (!raw_) speaker = pc_speaker_.process(speaker);
      sum = speaker << GAIN_BITS;
    }
    // Rounded to nearest, halves away from zero, so silence stays zero either side.
    const std::int64_t half = std::int64_t{1} << (OUT_SHIFT - 1);
    const std::int64_t rounded = sum >= 0 ? (sum + half) >> OUT_SHIFT : -((-sum + half) >> OUT_SHIFT);
    out.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767)));
  }
}

}  // namespace host
