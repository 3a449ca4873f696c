#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/shared/chip_voice.h"
#include "platform/audio_sink.h"
#include "platform/clock.h"

namespace host {

// Turns the machine's timed sound changes into 48 kHz samples on two buses:
// SPEAKER, the speaker line (the PC's speaker, the PCjr's beeper), and
// AUDIO_OUT, the PCjr's audio output: the speaker line, the sound
// generator's three tone channels or nothing, as port 61h selects. The
// square waves of the tone channels are made here, from the divisors and
// attenuations the chip reports, with their edges at exact chip-clock times.
//
// Every change is drawn as a band-limited step: the integral of a
// Kaiser-windowed sinc (flat to 17 kHz, 84 dB down from 24 kHz), kept as
// a table of its sample-to-sample differences at 256 sub-sample phases and
// interpolated between neighbouring phases, so an edge lands at its true
// time to far better than a cycle. The differences of all steps are summed
// into a ring buffer and each bus is their running sum, all in integers,
// so every step adds exactly its height and the level can never drift. A
// first-order high-pass at 15 Hz then takes away any DC, so a speaker left
// high fades to silence.
//
// Latency: each step is centred LATENCY_SAMPLES (16) samples after the edge,
// so output sample n shows the sound as it was at sample time n - 16
// (a third of a millisecond).
//
// Deterministic (integer arithmetic from a fixed table, made at the first
// step, so a synthesizer that never sounds costs nothing) and allocation-free
// per step, as long as render_until keeps within RING_SAMPLES (about a third
// of a second) of the steps being reported; a caller that lags further is
// still served correctly, from a queue that grows as needed.
class BandLimitedSynth final : public platform::AudioSink {
 public:
  static constexpr int SAMPLE_RATE = 48000;
  static constexpr int LATENCY_SAMPLES = 16;
  // The swing of one speaker step in output units. A square wave peaks around
  // -6 dBFS (a little higher for the lowest notes, whose long halves the
  // high-pass tilts). The largest excursion any pattern can make, a pulse
  // about one 20 kHz half-cycle long after a rest, is 1.18 times this with
  // the kernel's ringing: -0.6 dBFS, so nothing clips.
  static constexpr int STEP_HEIGHT = 26000;
  // A tone channel's swing at attenuation 0: three of them at once swing the
  // audio output as far as the speaker line does, so whatever port 61h
  // selects, that bus stays within one STEP_HEIGHT.
  static constexpr int CHIP_FULL_STEP = STEP_HEIGHT / 3;

  enum Bus : std::size_t { SPEAKER = 0, AUDIO_OUT = 1, BUSES = 2 };
  // One sample of each bus, in output units times 2^FRAME_BITS.
  static constexpr int FRAME_BITS = 8;
  using Frame = std::array<std::int32_t, BUSES>;
  // Inside, the summed signal is in output units times 2^LEVEL_BITS, and the
  // high-pass's pole (15 Hz) in units of 2^-HP_BITS.
  static constexpr int LEVEL_BITS = 20;
  static constexpr int HP_BITS = 20;
  static constexpr std::int64_t HP_R = 1046517;
  // Steps are placed in chip clocks: the sound generator runs at exactly
  // three times the timer's clock.
  static constexpr std::uint64_t CHIP_CLOCKS_PER_CYCLE = 3;

  BandLimitedSynth();

  // The swing of a tone channel at an attenuation: 2 dB less a step, none at 15.
  static int chip_step(int attenuation);

  // Reports come in order of time. One reported for a time whose samples have
  // already been rendered is drawn at the earliest sample still to come.
  void outlets(platform::SoundOutlets outlets) override;
  void speaker_level(std::uint64_t cycle, bool high) override;
  void audio_source(std::uint64_t cycle, platform::AudioSource source) override;
  void chip_divisor(std::uint64_t cycle, int channel, std::uint16_t divisor) override;
  void chip_attenuation(std::uint64_t cycle, int channel, std::uint8_t attenuation) override;
  platform::SoundOutlets machine_outlets() const { return outlets_; }

  // Appends every sample whose time is before `cycle` (sample n is at
  // n * 1193182 / 48000 cycles), once all changes before `cycle` have been
  // reported.
  void render_until(std::uint64_t cycle, std::vector<Frame>& out);
  // The same for the SPEAKER bus alone, rounded to 16 bits: the PC's speaker
  // line unfiltered. A synth is rendered one way or the other, not both.
  void render_until(std::uint64_t cycle, std::vector<std::int16_t>& out);

  // The same, handing every sample to `take` as it is made, for a caller
  // that finishes samples in its own way: its work then overlaps the
  // synthesizer's in one loop. Samples finished earlier come first, each as
  // take.template sample<true, true>(frame); then, stretch by stretch,
  // take.template sample<SPEAKER_SOUNDS, AUDIO_OUT_SOUNDS>(frame), where a bus
  // that does not sound is exactly zero over the stretch. take.wants(bus) asks
  // whether a zero bus should still be handed over as sounding (when what
  // takes it still rings). The synthesizer works on a copy of `take`, stored
  // back at the end.
  template <typename Take>
  void render_until(std::uint64_t cycle, Take& take);
  // How many samples render_until(cycle, ...) would hand out.
  std::uint64_t samples_due(std::uint64_t cycle) const;

  // Samples handed out so far.
  std::uint64_t samples_rendered() const { return emitted_; }

 private:
  static constexpr int PHASE_BITS = 8;    // 256 tabulated phases
  static constexpr int INTERP_BITS = 16;  // fraction between two phases
  static constexpr std::size_t RING_SAMPLES = 1u << 14;
  static constexpr int TAPS = 2 * LATENCY_SAMPLES + 1;  // samples one step touches
  static constexpr int VOICES = 3;
  using KernelRow = std::array<std::int32_t, TAPS>;

  // A step of `heights` on the buses at `clock` (chip clocks, three a cycle).
  void add_step(std::uint64_t clock, std::int64_t speaker_height, std::int64_t audio_out_height);
  // Draws the tone channels' edges before `clock`.
  void run_voices_until(std::uint64_t clock);
  // What the audio output carries, in output units.
  std::int64_t audio_out_level() const;
  // Applies a change of what feeds the audio output as a step of its level.
  template <typename Change>
  void change_audio_out(std::uint64_t clock, Change&& change);
  bool routed(platform::AudioSource source) const {
    return outlets_ == platform::SoundOutlets::pcjr && source_ == source;
  }
  // The high-pass: y[n] = d[n] + R y[n-1], where d is each sample's step
  // difference (the input being their running sum), R = 1 - 2 pi 15 Hz / fs.
  // The product is cut toward zero so a held level decays to exactly nothing
  // instead of settling on a last bit.
  static constexpr int FRAME_SHIFT = LEVEL_BITS - FRAME_BITS;
  static std::int32_t high_pass(std::int64_t& y, std::int64_t& difference) {
    y = difference + y * HP_R / (std::int64_t{1} << HP_BITS);
    difference = 0;
    return static_cast<std::int32_t>((y + (std::int64_t{1} << (FRAME_SHIFT - 1))) >> FRAME_SHIFT);
  }
  // Runs the voices up to `cycle` and hands the finished samples due by then
  // to take; returns the first sample not due.
  template <typename Take>
  std::uint64_t take_finished(std::uint64_t cycle, Take& take);
  // Makes the next `count` samples, stretch by stretch, for take.
  template <typename Take>
  void make(std::size_t count, Take& take);
  template <bool SPEAKER_SOUNDS, bool AUDIO_OUT_SOUNDS, typename Take>
  void make_stretch(std::size_t at, std::size_t count, Take& take);
  // Carries what steps drew past the ring's end to its start (see ring_).
  void wrap_ring();
  // Finishes the next `count` samples into `out`.
  void compute(Frame* out, std::size_t count);
  // A bus is at rest when it holds no step still to be summed and its
  // high-pass has decayed to nothing: its samples are zero until the next step.
  bool at_rest(std::size_t bus) const { return drawn_until_[bus] <= next_ && hp_out_[bus] == 0; }

  // Step differences, one lane a bus, indexed by sample modulo RING_SAMPLES.
  // Each lane has TAPS more entries, so that a step is always drawn in one
  // stretch; what lands past the end is carried to the start as the first
  // samples wrap round (see wrap_ring).
  std::array<std::vector<std::int64_t>, BUSES> ring_;
  std::vector<Frame> pending_;    // finished samples not yet handed out
  std::vector<Frame> scratch_;    // the 16-bit rendering's frames, reused
  std::size_t pending_read_ = 0;
  std::uint64_t next_ = 0;     // first sample not yet computed
  std::uint64_t emitted_ = 0;  // first sample not yet handed out
  // The high-pass's previous outputs. Its input is the running sum of the
  // differences, so each sample's input change is just that sample's difference.
  std::array<std::int64_t, BUSES> hp_out_{};
  std::array<std::uint64_t, BUSES> drawn_until_{};  // first sample after every step drawn on a bus
  const std::array<KernelRow, (1 << PHASE_BITS) + 1>* kernel_ = nullptr;  // made at the first step

  platform::SoundOutlets outlets_ = platform::SoundOutlets::pc_speaker;
  platform::AudioSource source_ = platform::AudioSource::speaker_line;
  bool high_ = false;
  std::array<ChipVoice, VOICES> voices_{};
  std::uint64_t voices_until_ = 0;  // chip clock the voices have been run to
  std::array<std::uint8_t, VOICES> attenuations_{15, 15, 15};
};

template <typename Take>
std::uint64_t BandLimitedSynth::take_finished(std::uint64_t cycle, Take& take) {
  run_voices_until(cycle * CHIP_CLOCKS_PER_CYCLE);
  const std::uint64_t target = samples_due(cycle) + emitted_;
  const std::size_t available = pending_.size() - pending_read_;
  const auto from_pending = static_cast<std::size_t>(std::min<std::uint64_t>(target - emitted_, available));
  for (std::size_t i = 0; i < from_pending; ++i) take.template sample<true, true>(pending_[pending_read_ + i]);
  pending_read_ += from_pending;
  emitted_ += from_pending;
  if (pending_read_ == pending_.size()) {
    pending_.clear();
    pending_read_ = 0;
  }
  return target;
}

template <typename Take>
void BandLimitedSynth::render_until(std::uint64_t cycle, Take& take) {
  Take local = take;
  const std::uint64_t target = take_finished(cycle, local);
  if (target > next_) {
    make(static_cast<std::size_t>(target - next_), local);
    emitted_ = next_;
  }
  take = local;
}

template <typename Take>
void BandLimitedSynth::make(std::size_t count, Take& take) {
  while (count > 0) {
    const std::size_t at = next_ & (RING_SAMPLES - 1);
    const std::size_t n = std::min<std::size_t>(count, RING_SAMPLES - at);
    const bool speaker = !at_rest(SPEAKER) || take.wants(SPEAKER);
    const bool audio_out = !at_rest(AUDIO_OUT) || take.wants(AUDIO_OUT);
    if (speaker && audio_out) make_stretch<true, true>(at, n, take);
    else if (speaker) make_stretch<true, false>(at, n, take);
    else if (audio_out) make_stretch<false, true>(at, n, take);
    else make_stretch<false, false>(at, n, take);
    next_ += n;
    count -= n;
    if ((next_ & (RING_SAMPLES - 1)) == 0) wrap_ring();
  }
}

// A bus that does not sound is at rest: its differences are all zero and its
// high-pass has nothing left, so skipping it is exact.
template <bool SPEAKER_SOUNDS, bool AUDIO_OUT_SOUNDS, typename Take>
void BandLimitedSynth::make_stretch(std::size_t at, std::size_t count, Take& take) {
  // In locals, so that the loop keeps them in registers.
  std::int64_t* speaker = ring_[SPEAKER].data() + at;
  std::int64_t* audio_out = ring_[AUDIO_OUT].data() + at;
  std::int64_t speaker_y = hp_out_[SPEAKER], audio_out_y = hp_out_[AUDIO_OUT];
  // Unrolled, so that the filters' delay lines rotate through registers
  // instead of being copied along each sample.
#pragma GCC unroll 2
  for (std::size_t i = 0; i < count; ++i) {
    Frame frame{};
    if constexpr (SPEAKER_SOUNDS) frame[SPEAKER] = high_pass(speaker_y, speaker[i]);
    if constexpr (AUDIO_OUT_SOUNDS) frame[AUDIO_OUT] = high_pass(audio_out_y, audio_out[i]);
    take.template sample<SPEAKER_SOUNDS, AUDIO_OUT_SOUNDS>(frame);
  }
  hp_out_[SPEAKER] = speaker_y;
  hp_out_[AUDIO_OUT] = audio_out_y;
}

}  // namespace host
