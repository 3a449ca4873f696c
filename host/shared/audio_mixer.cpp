#include "host/shared/audio_mixer.h"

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

using Frame = BandLimitedSynth::Frame;

// Rounded to nearest, halves away from zero, so silence stays zero either side:
// for a negative sum, -((-sum + half) >> S) is (sum + half - 1) >> S, so one
// shift serves both signs, with no branch for the signal's swings through
// zero to keep mispredicting.
std::int16_t to_output(std::int64_t sum) {
  const std::int64_t half = std::int64_t{1} << (OUT_SHIFT - 1);
  const std::int64_t rounded = (sum + half + (sum >> 63)) >> OUT_SHIFT;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

// Mixes each frame as the synthesizer makes it (a Take, in the terms of
// BandLimitedSynth::render_until), on copies of the filters, so that their
// state stays in registers. A loudspeaker whose bus does not sound and whose
// filter is at rest is skipped: fed silence, it would give silence, exactly.
template <bool PCJR, bool RAW>
struct Mixing {
  SpeakerFilter pc_speaker, beeper, monitor;
  std::int16_t* out;

  bool wants(std::size_t bus) const {
    if constexpr (RAW) return false;
    else if constexpr (PCJR) return !(bus == BandLimitedSynth::SPEAKER ? beeper : monitor).at_rest();
    else return bus == BandLimitedSynth::SPEAKER && !pc_speaker.at_rest();
  }

  template <bool SPEAKER_SOUNDS, bool AUDIO_OUT_SOUNDS>
  void sample(const Frame& frame) {
    const std::int64_t speaker = frame[BandLimitedSynth::SPEAKER];
    const std::int64_t audio_out = frame[BandLimitedSynth::AUDIO_OUT];
    std::int64_t sum = 0;
    if constexpr (PCJR) {
      // The beeper plus the monitor's speaker.
      if constexpr (SPEAKER_SOUNDS) sum += BEEPER_GAIN * (RAW ? speaker : beeper.process(speaker));
      if constexpr (AUDIO_OUT_SOUNDS) sum += AUDIO_OUT_GAIN * (RAW ? audio_out : monitor.process(audio_out));
    } else if constexpr (SPEAKER_SOUNDS) {
      sum = (RAW ? speaker : pc_speaker.process(speaker)) << GAIN_BITS;
    }
    *out++ = to_output(sum);
  }
};
}  // namespace

AudioMixer::AudioMixer(bool raw)
    : raw_(raw),
      pc_speaker_(PC_SPEAKER, BandLimitedSynth::SAMPLE_RATE),
      beeper_(PCJR_BEEPER, BandLimitedSynth::SAMPLE_RATE),
      monitor_(MONITOR_SPEAKER, BandLimitedSynth::SAMPLE_RATE) {}

template <bool PCJR, bool RAW, typename Run>
void AudioMixer::mixing(std::int16_t* out, Run&& run) {
  Mixing<PCJR, RAW> m{pc_speaker_, beeper_, monitor_, out};
  run(m);
  pc_speaker_ = m.pc_speaker;
  beeper_ = m.beeper;
  monitor_ = m.monitor;
}

template <typename Run>
void AudioMixer::mixing(platform::SoundOutlets outlets, std::int16_t* out, Run&& run) {
  const bool pcjr = outlets == platform::SoundOutlets::pcjr;
  if (pcjr && raw_) mixing<true, true>(out, run);
  else if (pcjr) mixing<true, false>(out, run);
  else if (raw_) mixing<false, true>(out, run);
  else mixing<false, false>(out, run);
}

void AudioMixer::mix(const std::vector<Frame>& frames, platform::SoundOutlets outlets, std::vector<std::int16_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + frames.size());
  mixing(outlets, out.data() + start, [&](auto& m) {
    for (const Frame& f : frames) m.template sample<true, true>(f);
  });
}

void AudioMixer::render_until(BandLimitedSynth& synth, std::uint64_t cycle, std::vector<std::int16_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(synth.samples_due(cycle)));
  mixing(synth.machine_outlets(), out.data() + start, [&](auto& m) { synth.render_until(cycle, m); });
}

}  // namespace host
