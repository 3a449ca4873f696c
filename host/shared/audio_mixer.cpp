/*
 * Gives each synthesizer bus its gain and, unless raw, its loudspeaker's filter.
 */
#include "host/shared/audio_mixer.h"

namespace host {

BandLimitedSynth::Ears AudioMixer::ears(platform::SoundOutlets outlets, bool raw) {
  using Ear = BandLimitedSynth::Ear;
  auto ear = [raw](int share, const SpeakerModel& speaker) {
    // The cast comes before the division: in integers 5000 / 26000 would be 0, not about 0.19.
    return Ear{static_cast<double>(share) / BandLimitedSynth::STEP_HEIGHT,
               raw ? std::nullopt : std::optional<SpeakerModel>(speaker)};
  };
  if (outlets == platform::SoundOutlets::pcjr)
    return {ear(BEEPER_SHARE, PCJR_BEEPER), ear(AUDIO_OUT_SHARE, MONITOR_SPEAKER)};
  // On the PC the synthesizer holds AUDIO_OUT at level 0.
  return {ear(BandLimitedSynth::STEP_HEIGHT, PC_SPEAKER), Ear{}};
}

}  // namespace host
