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

// Whether a bus carries anything over these frames.
bool carries(const Frame* frames, std::size_t count, std::size_t bus) {
  std::int32_t any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= frames[i][bus];
  return any != 0;
}

// The PCjr's two loudspeakers, each filtered only while it has something to
// sound: a filter at rest fed silence gives silence, exactly, for nothing.
// The filters run on local copies, so their state stays in registers.
template <bool BEEPER, bool MONITOR>
void mix_pcjr(const Frame* frames, std::size_t count, SpeakerFilter& beeper, SpeakerFilter& monitor,
              std::int16_t* out) {
  SpeakerFilter b = beeper, m = monitor;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t sum = 0;
    if constexpr (BEEPER) sum += BEEPER_GAIN * b.process(frames[i][BandLimitedSynth::SPEAKER]);
    if constexpr (MONITOR) sum += AUDIO_OUT_GAIN * m.process(frames[i][BandLimitedSynth::AUDIO_OUT]);
    out[i] = to_output(sum);
  }
  beeper = b;
  monitor = m;
}
}  // namespace

AudioMixer::AudioMixer(bool raw)
    : raw_(raw),
      pc_speaker_(PC_SPEAKER, BandLimitedSynth::SAMPLE_RATE),
      beeper_(PCJR_BEEPER, BandLimitedSynth::SAMPLE_RATE),
      monitor_(MONITOR_SPEAKER, BandLimitedSynth::SAMPLE_RATE) {}

void AudioMixer::mix(const std::vector<Frame>& frames, platform::SoundOutlets outlets, std::vector<std::int16_t>& out) {
  const std::size_t start = out.size();
  const std::size_t count = frames.size();
  out.resize(start + count);
  std::int16_t* o = out.data() + start;
  const Frame* f = frames.data();
  constexpr std::size_t SPEAKER = BandLimitedSynth::SPEAKER, AUDIO_OUT = BandLimitedSynth::AUDIO_OUT;

  if (outlets != platform::SoundOutlets::pcjr) {
    if (raw_) {
      for (std::size_t i = 0; i < count; ++i) o[i] = to_output(std::int64_t{f[i][SPEAKER]} << GAIN_BITS);
    } else if (!pc_speaker_.at_rest() || carries(f, count, SPEAKER)) {
      SpeakerFilter s = pc_speaker_;
      for (std::size_t i = 0; i < count; ++i) o[i] = to_output(s.process(f[i][SPEAKER]) << GAIN_BITS);
      pc_speaker_ = s;
    } else {
      std::fill(o, o + count, std::int16_t{0});
    }
    return;
  }

  if (raw_) {
    for (std::size_t i = 0; i < count; ++i)
      o[i] = to_output(BEEPER_GAIN * f[i][SPEAKER] + AUDIO_OUT_GAIN * f[i][AUDIO_OUT]);
    return;
  }
  const bool beeper = !beeper_.at_rest() || carries(f, count, SPEAKER);
  const bool monitor = !monitor_.at_rest() || carries(f, count, AUDIO_OUT);
  if (beeper && monitor) mix_pcjr<true, true>(f, count, beeper_, monitor_, o);
  else if (beeper) mix_pcjr<true, false>(f, count, beeper_, monitor_, o);
  else if (monitor) mix_pcjr<false, true>(f, count, beeper_, monitor_, o);
  else std::fill(o, o + count, std::int16_t{0});
}

}  // namespace host
