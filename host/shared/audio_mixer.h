#pragma once
#include <cstdint>
#include <vector>

#include "host/shared/band_limited_synth.h"
#include "host/shared/speaker_filter.h"
#include "platform/audio_sink.h"

namespace host {

// Mixes the synthesizer's buses into the one 48 kHz mono 16-bit output, each
// through the filter of the loudspeaker that sounded it, unless raw.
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
class AudioMixer {
 public:
  static constexpr int BEEPER_SHARE = 5000;     // of STEP_HEIGHT, the PC's speaker swing
  static constexpr int AUDIO_OUT_SHARE = 21000;
  static_assert(BEEPER_SHARE + AUDIO_OUT_SHARE == BandLimitedSynth::STEP_HEIGHT);

  explicit AudioMixer(bool raw);
  bool raw() const { return raw_; }
  // Appends one output sample for every frame.
  void mix(const std::vector<BandLimitedSynth::Frame>& frames, platform::SoundOutlets outlets,
           std::vector<std::int16_t>& out);
  // Renders the synthesizer's samples before `cycle` (see
  // BandLimitedSynth::render_until) and appends them mixed, each mixed as it
  // is made, in one loop with the synthesizer's.
  void render_until(BandLimitedSynth& synth, std::uint64_t cycle, std::vector<std::int16_t>& out);

 private:
  // Runs `run(m)` with a mixing Take for these outlets, writing from `out`.
  template <typename Run>
  void mixing(platform::SoundOutlets outlets, std::int16_t* out, Run&& run);
  template <bool PCJR, bool RAW, typename Run>
  void mixing(std::int16_t* out, Run&& run);

  bool raw_;
  SpeakerFilter pc_speaker_;
  SpeakerFilter beeper_;
  SpeakerFilter monitor_;
};

}  // namespace host
