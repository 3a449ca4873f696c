#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/clock.h"

namespace host {

// Turns the speaker's timed level changes into 16-bit mono PCM at 48 kHz.
//
// Every change is drawn as a band-limited step: the integral of a
// Kaiser-windowed sinc (flat to 17 kHz, 84 dB down from 24 kHz), kept as
// a table of its sample-to-sample differences at 256 sub-sample phases and
// interpolated between neighbouring phases, so an edge lands at its true
// time to far better than a cycle. The differences of all steps are summed
// into a ring buffer and the output is their running sum, all in integers,
// so every step adds exactly its height and the level can never drift. A
// first-order high-pass at 15 Hz then takes away any DC, so a speaker left
// high fades to silence.
//
// Latency: each step is centred LATENCY_SAMPLES (16) samples after the edge,
// so output sample n shows the speaker as it was at sample time n - 16
// (a third of a millisecond).
//
// Deterministic (integer arithmetic from a fixed table) and allocation-free
// per step, as long as render_until keeps within RING_SAMPLES (about a third
// of a second) of the steps being reported; a caller that lags further is
// still served correctly, from a queue that grows as needed.
class BandLimitedSynth final : public platform::AudioSink {
 public:
  static constexpr int SAMPLE_RATE = 48000;
  static constexpr int LATENCY_SAMPLES = 16;
  // The swing of one step in output units. A square wave peaks around
  // -6 dBFS (a little higher for the lowest notes, whose long halves the
  // high-pass tilts). The largest excursion any pattern can make, a pulse
  // about one 20 kHz half-cycle long after a rest, is 1.18 times this with
  // the kernel's ringing: -0.6 dBFS, so nothing clips.
  static constexpr int STEP_HEIGHT = 26000;

  BandLimitedSynth();

  // Cycles never decrease. A change reported for a time whose samples have
  // already been rendered is drawn at the earliest sample still to come.
  void speaker_level(std::uint64_t cycle, bool high) override;

  // Appends to `out` every sample whose time is before `cycle` (sample n is
  // at n * 1193182 / 48000 cycles), once all steps before `cycle` have been
  // reported.
  void render_until(std::uint64_t cycle, std::vector<std::int16_t>& out);

  // Samples handed out so far.
  std::uint64_t samples_rendered() const { return emitted_; }

 private:
  static constexpr int PHASE_BITS = 8;    // 256 tabulated phases
  static constexpr int INTERP_BITS = 16;  // fraction between two phases
  static constexpr std::size_t RING_SAMPLES = 1u << 14;

  std::int16_t next_sample();

  std::vector<std::int64_t> ring_;     // step differences, indexed by sample
  std::vector<std::int16_t> pending_;  // finished samples not yet handed out
  std::size_t pending_read_ = 0;
  std::uint64_t next_ = 0;     // first sample not yet computed
  std::uint64_t emitted_ = 0;  // first sample not yet handed out
  std::int64_t level_ = 0;     // running sum of the differences
  std::int64_t hp_in_ = 0;     // high-pass: previous input
  std::int64_t hp_out_ = 0;    // high-pass: previous output
  bool high_ = false;
};

}  // namespace host
