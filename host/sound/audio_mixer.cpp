/*
 * Chooses the gain and loudspeaker filter for each sound bus of a machine.
 */
#include "host/sound/audio_mixer.h"

#include <cmath>

namespace host {

// Amplitude decibels: 20 dB is a factor of ten, so -5.9 gives about 0.51 and 13.3 about 4.6.
double AudioMixer::Level::gain(bool raw_sound) const { return std::pow(10.0, (raw_sound ? raw : filtered) / 20.0); }

BandLimitedSynth::Ears AudioMixer::ears(platform::SoundOutlets outlets, bool raw) {
  using Ear = BandLimitedSynth::Ear;
  auto ear = [raw](const Level& level, const SpeakerModel& speaker) {
    return Ear{level.gain(raw), raw ? std::nullopt : std::optional<SpeakerModel>(speaker)};
  };
  if (outlets == platform::SoundOutlets::pcjr)
    return {ear(PCJR_BEEPER_LEVEL, PCJR_BEEPER), ear(PCJR_AUDIO_OUT_LEVEL, MONITOR_SPEAKER)};
  return {ear(PC_SPEAKER_LEVEL, PC_SPEAKER), Ear{}};
}

}  // namespace host
