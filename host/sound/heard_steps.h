#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "host/sound/speaker_filter.h"

namespace host {

// How a band-limited step sounds to one listener: raw, or through a small
// loudspeaker, and in either case through the 15 Hz high-pass that keeps a
// level held high from sitting off centre for ever. The step is the
// integral of a Kaiser-windowed sinc (flat to 17 kHz, 84 dB down from
// 24 kHz), drawn as its sample-to-sample differences over TAPS samples, at
// PHASES sub-sample positions of its edge.
//
// The listener's filter is linear, so the filtered step is worked out here
// once and each edge adds a copy of it. Its first samples are tabulated;
// after FIRST_TAIL samples the step itself is complete and what remains is
// the filter ringing on by itself, which obeys the filter's own recurrence
//   y[n] = -(c1 y[n-1] + ... + cORDER y[n-ORDER]).
// That tail is not drawn per edge: the synthesizer keeps one tail for all
// edges, as the last ORDER values of its free ringing, runs it a BLOCK of
// samples at a time with the tabulated `tail` matrix (whose BLOCK outputs
// depend on the state alone, so they are worked out side by side rather
// than one after another), and adds each edge's own last ORDER tabulated
// values to it at the block boundary where the edge's drawn samples end.
class HeardSteps {
 public:
  static constexpr int SAMPLE_RATE = 48000;
  static constexpr int HALF_WIDTH = 16;  // the step rises over 32 samples
  static constexpr int TAPS = 2 * HALF_WIDTH + 1;
  static constexpr int PHASES = 256;
  static constexpr int ORDER = 4;
  static constexpr int BLOCK = 8;
  // The recurrence holds once the step's differences are past the filter's
  // numerator (three samples for a loudspeaker: its high-pass's zero and the
  // low-pass's two).
  static constexpr int FIRST_TAIL = TAPS + 3;
  // An edge draws FIRST_TAIL to FIRST_TAIL + BLOCK - 1 samples, up to a
  // block boundary.
  static constexpr int ROW = FIRST_TAIL + BLOCK;
  static constexpr double DC_CUTOFF_HZ = 15.0;

  // The table for a listener, made at its first use and kept.
  static const HeardSteps& of(const std::optional<SpeakerModel>& speaker);

  // The filtered step for an edge `phase`/PHASES of a sample after a sample
  // point: entry m is what it adds at the (m+1)th sample after that point,
  // for a step of height 1.
  const double* taps(std::size_t phase) const { return &taps_[phase * ROW]; }
  // taps(phase + 1) - taps(phase), to interpolate between phases.
  const double* rises(std::size_t phase) const { return &rises_[phase * ROW]; }
  // tail[k][j]: the tail's j-th sample in a block from its value ORDER - k
  // samples before the block (its state, oldest value first).
  const std::array<std::array<double, BLOCK>, ORDER>& tail() const { return tail_; }

  explicit HeardSteps(const std::optional<SpeakerModel>& speaker);

 private:
  std::vector<double> taps_, rises_;
  std::array<std::array<double, BLOCK>, ORDER> tail_{};
};

}  // namespace host
