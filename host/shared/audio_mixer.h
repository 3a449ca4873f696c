#pragma once
#include "host/shared/band_limited_synth.h"
#include "platform/audio_sink.h"

namespace host {

// How each machine's ways out for sound are heard in the one 48 kHz mono
// output: each through the filter of the loudspeaker that sounded it,
// unless raw.
//
// The PC: its speaker, at the synthesizer's own level.
// The PCjr: the beeper (the SPEAKER bus) plus the monitor's speaker (the
// AUDIO_OUT bus: the speaker line, the chip or nothing). The two shares add
// up to the PC's one speaker, so the speaker line on both, port 61h's
// power-on choice, is as loud as on the PC, and nothing can clip: the
// audio output never swings further than one speaker step, whether it carries
// the line or all three voices at full level at once. The beeper gets the
// smaller share: during the title tune, three voices at attenuation 7 (each
// -14 dB from full) sing on the monitor while the expressions' tones sound
// over them from the beeper, peaks of the tune near 0.8 of a tone's.
struct AudioMixer {
  static constexpr int BEEPER_SHARE = 5000;  // of STEP_HEIGHT, the PC's speaker swing
  static constexpr int AUDIO_OUT_SHARE = 21000;
  static_assert(BEEPER_SHARE + AUDIO_OUT_SHARE == BandLimitedSynth::STEP_HEIGHT);

  static BandLimitedSynth::Ears ears(platform::SoundOutlets outlets, bool raw);
};

}  // namespace host
