#pragma once
#include "host/sound/band_limited_synth.h"
#include "platform/audio_sink.h"

namespace host {

// How each machine's ways out for sound are heard in the one 48 kHz mono
// output: each through the filter of the loudspeaker that sounded it,
// unless raw, at a level of its own.
//
// The PC: its speaker. The PCjr: the beeper (the SPEAKER bus) plus the
// monitor's speaker (the AUDIO_OUT bus: the speaker line, the chip or
// nothing; from the title tune's first tick on, the chip).
//
// The levels are set by what a child hears most: the title tune. On both
// machines it measures -16 LUFS integrated (EBU R 128), the level of music
// streamed for listening at home, and the expressions' tones come out a
// little above it, so that a parent who switches machines hears no jump and
// square waves stay comfortable in headphones. Raw sound has levels of its
// own, so that turning the filters off changes the colour, not the loudness.
//
// The tune is far from the loudest thing a program could make: three chip
// voices at full level with the speaker line would be some 20 dB above it on
// the PCjr. The synthesizer's output limiter (see PeakLimiter) catches that;
// the whole tune stays below it.
struct AudioMixer {
  // Levels in dB, filtered and raw, against a gain of 1 on the bus.
  struct Level {
    double filtered;
    double raw;
    double gain(bool raw_sound) const;
  };
  static constexpr Level PC_SPEAKER_LEVEL{-5.9, -7.1};
  // The beeper sounds the tones alone on the PCjr: a little above the tune.
  static constexpr Level PCJR_BEEPER_LEVEL{-6.7, -8.2};
  // The tune's three voices at attenuation 7 are each 14 dB under a voice
  // at full level, and three voices at full level swing one speaker step:
  // the audio output is heard well above unity to bring the tune to -16.
  static constexpr Level PCJR_AUDIO_OUT_LEVEL{13.3, 12.4};

  static BandLimitedSynth::Ears ears(platform::SoundOutlets outlets, bool raw);
};

}  // namespace host
