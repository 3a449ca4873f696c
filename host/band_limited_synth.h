#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/chip_voice.h"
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
  // Finishes the next `count` samples into `out`.
  void compute(Frame* out, std::size_t count);
  // A bus is at rest when it holds no step still to be summed and its
  // high-pass has decayed to nothing: its samples are zero until the next step.
  bool at_rest(std::size_t bus) const { return drawn_until_[bus] <= next_ && hp_out_[bus] == 0; }

  // Step differences, one lane a bus, indexed by sample modulo RING_SAMPLES.
  // Each lane has TAPS more entries, so that a step is always drawn in one
  // stretch; what lands past the end is carried to the start as the first
  // samples wrap round (see compute).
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

}  // namespace host
