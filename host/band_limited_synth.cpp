#include "host/band_limited_synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

constexpr std::uint64_t CLOCK_HZ = platform::TIMER_HZ;
constexpr std::uint64_t RATE = BandLimitedSynth::SAMPLE_RATE;

// The step rises over 2 * HALF_WIDTH samples; with the edge anywhere inside
// a sample that touches 2 * HALF_WIDTH + 1 output samples.
constexpr int HALF_WIDTH = BandLimitedSynth::LATENCY_SAMPLES;
constexpr int TAPS = 2 * HALF_WIDTH + 1;
constexpr int PHASES = 256;
constexpr int FRACTION_BITS = 24;  // 8 bits of phase, 16 of interpolation
static_assert(PHASES == 1 << 8);

// Fixed point of the summed signal: output units * 2^LEVEL_BITS.
constexpr int LEVEL_BITS = 20;
constexpr std::int64_t LEVEL_ONE = std::int64_t{1} << LEVEL_BITS;

// Low-pass behind the steps: -6 dB at 20 kHz, flat (within 0.1 dB) to
// 17 kHz and at least 84 dB down from 24 kHz, where folding would begin.
constexpr double CUTOFF_HZ = 20000.0;
constexpr double KAISER_BETA = 8.0;

// High-pass: y[n] = x[n] - x[n-1] + R * y[n-1], R = 1 - 2 pi fc / fs, in
// units of 2^-20. The product is cut toward zero so a held level decays to
// exactly nothing instead of settling on a last bit.
constexpr double DC_CUTOFF_HZ = 15.0;
constexpr int HP_BITS = 20;

using KernelTable = std::array<std::array<std::int32_t, TAPS>, PHASES + 1>;

double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 64; ++k) {
    const double t = x / (2.0 * k);
    term *= t * t;
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Row p holds the differences of the band-limited step whose edge falls
// p/PHASES of a sample after a sample point: entry j is how much the step
// adds at the (j+1)th sample after that point. Row PHASES is row 0 moved
// along one sample, so that interpolation works across the whole interval.
KernelTable build_kernel() {
  constexpr int GRID = PHASES * 4;  // integration points per sample
  constexpr int SPAN = 2 * HALF_WIDTH * GRID;
  const double pi = std::acos(-1.0);
  const double fc = CUTOFF_HZ / static_cast<double>(RATE);

  // The step itself, H(t) for t in [-HALF_WIDTH, HALF_WIDTH] on the grid,
  // by the midpoint rule.
  std::vector<double> step(SPAN + 1, 0.0);
  double sum = 0.0;
  for (int i = 0; i < SPAN; ++i) {
    const double t = (i + 0.5) / GRID - HALF_WIDTH;
    const double x = 2.0 * fc * t;
    const double sinc = std::sin(pi * x) / (pi * x);
    const double u = t / HALF_WIDTH;
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - u * u)) / bessel_i0(KAISER_BETA);
    sum += sinc * window;
    step[static_cast<std::size_t>(i) + 1] = sum;
  }
  for (double& v : step) v /= sum;

  auto step_at = [&](int grid_index) {
    if (grid_index <= 0) return 0.0;
    if (grid_index >= SPAN) return 1.0;
    return step[static_cast<std::size_t>(grid_index)];
  };

  KernelTable table{};
  for (int p = 0; p <= PHASES; ++p) {
    for (int j = 0; j < TAPS; ++j) {
      // Sample j + 1 after the point sits at t = j + 1 - HALF_WIDTH - p/PHASES
      // relative to the step's centre.
      const int hi = (j + 1) * GRID - p * (GRID / PHASES);
      const double d = step_at(hi) - step_at(hi - GRID);
      table[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] =
          static_cast<std::int32_t>(std::llround(d * static_cast<double>(LEVEL_ONE)));
    }
  }
  return table;
}

const KernelTable& kernel() {
  static const KernelTable table = build_kernel();
  return table;
}

struct Position {
  std::uint64_t index;     // the sample point at or before the edge
  std::uint32_t fraction;  // how far past it, in 2^-24 of a sample
};

Position position_of(std::uint64_t cycle) {
  const std::uint64_t scaled = (cycle % CLOCK_HZ) * RATE;
  const std::uint64_t rem = scaled % CLOCK_HZ;
  return {(cycle / CLOCK_HZ) * RATE + scaled / CLOCK_HZ,
          static_cast<std::uint32_t>((rem << FRACTION_BITS) / CLOCK_HZ)};
}

// How many samples lie before `cycle`: the n with n * CLOCK_HZ < cycle * RATE.
std::uint64_t samples_before(std::uint64_t cycle) {
  const std::uint64_t scaled = (cycle % CLOCK_HZ) * RATE;
  return (cycle / CLOCK_HZ) * RATE + (scaled + CLOCK_HZ - 1) / CLOCK_HZ;
}

constexpr std::int64_t hp_coefficient() {
  const double pole = 1.0 - 2.0 * 3.14159265358979323846 * DC_CUTOFF_HZ / static_cast<double>(RATE);
  return static_cast<std::int64_t>(pole * static_cast<double>(std::int64_t{1} << HP_BITS) + 0.5);
}
constexpr std::int64_t HP_R = hp_coefficient();
constexpr std::int64_t HP_ONE = std::int64_t{1} << HP_BITS;

}  // namespace

BandLimitedSynth::BandLimitedSynth() : ring_(RING_SAMPLES, 0) { kernel(); }

void BandLimitedSynth::speaker_level(std::uint64_t cycle, bool high) {
  static_assert(RING_SAMPLES > TAPS && (RING_SAMPLES & (RING_SAMPLES - 1)) == 0);
  if (high == high_) return;
  high_ = high;

  Position pos = position_of(cycle);
  // The step touches samples index + 1 .. index + TAPS; none of them may be
  // one already computed.
  if (pos.index + 1 < next_) pos = {next_ - 1, 0};
  // Nor may it reach past the ring: finish the oldest samples early (they
  // no longer depend on anything still to come) and keep them for later.
  while (pos.index + TAPS >= next_ + RING_SAMPLES) pending_.push_back(next_sample());

  const auto& table = kernel();
  const std::size_t phase = pos.fraction >> INTERP_BITS;
  const std::int64_t weight = pos.fraction & ((1u << INTERP_BITS) - 1);
  const auto& a = table[phase];
  const auto& b = table[phase + 1];
  const std::int64_t height = high ? STEP_HEIGHT : -STEP_HEIGHT;

  constexpr std::size_t mask = RING_SAMPLES - 1;
  std::int64_t added = 0;
  std::uint64_t at = pos.index + 1;
  for (int j = 0; j < TAPS - 1; ++j, ++at) {
    const std::int64_t tap = a[static_cast<std::size_t>(j)] +
                             (((b[static_cast<std::size_t>(j)] - a[static_cast<std::size_t>(j)]) * weight) >> INTERP_BITS);
    const std::int64_t v = height * tap;
    ring_[at & mask] += v;
    added += v;
  }
  // The last difference makes the step add exactly its height.
  ring_[at & mask] += height * LEVEL_ONE - added;
}

std::int16_t BandLimitedSynth::next_sample() {
  std::int64_t& slot = ring_[next_ & (RING_SAMPLES - 1)];
  level_ += slot;
  slot = 0;
  ++next_;

  hp_out_ = level_ - hp_in_ + hp_out_ * HP_R / HP_ONE;
  hp_in_ = level_;

  const std::int64_t rounded = (hp_out_ + LEVEL_ONE / 2) >> LEVEL_BITS;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

void BandLimitedSynth::render_until(std::uint64_t cycle, std::vector<std::int16_t>& out) {
  const std::uint64_t target = samples_before(cycle);
  if (target <= emitted_) return;

  const std::size_t available = pending_.size() - pending_read_;
  const std::size_t from_pending = static_cast<std::size_t>(std::min<std::uint64_t>(target - emitted_, available));
  if (from_pending > 0) {
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(pending_read_);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(from_pending));
    pending_read_ += from_pending;
    emitted_ += from_pending;
    if (pending_read_ == pending_.size()) {
      pending_.clear();
      pending_read_ = 0;
    }
  }

  if (target > next_) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(target - next_));
    for (std::size_t i = start; i < out.size(); ++i) out[i] = next_sample();
    emitted_ = next_;
  }
}

}  // namespace host
