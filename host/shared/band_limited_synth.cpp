#include "host/shared/band_limited_synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

constexpr std::uint64_t CLOCK_HZ = platform::TIMER_HZ;
// The sound generator's clock is 3,579,546 Hz, so its edges fall on thirds
// of a cycle and speaker edges on every third chip clock.
constexpr std::uint64_t CHIP_CLOCKS_PER_CYCLE = BandLimitedSynth::CHIP_CLOCKS_PER_CYCLE;
constexpr std::uint64_t CHIP_HZ = CLOCK_HZ * CHIP_CLOCKS_PER_CYCLE;
constexpr std::uint64_t RATE = BandLimitedSynth::SAMPLE_RATE;

// The step rises over 2 * HALF_WIDTH samples; with the edge anywhere inside
// a sample that touches 2 * HALF_WIDTH + 1 output samples.
constexpr int HALF_WIDTH = BandLimitedSynth::LATENCY_SAMPLES;
constexpr int TAPS = 2 * HALF_WIDTH + 1;
constexpr int PHASES = 256;
constexpr int FRACTION_BITS = 24;  // 8 bits of phase, 16 of interpolation
static_assert(PHASES == 1 << 8);

// Fixed point of the summed signal: output units * 2^LEVEL_BITS.
constexpr std::int64_t LEVEL_ONE = std::int64_t{1} << BandLimitedSynth::LEVEL_BITS;

// Low-pass behind the steps: -6 dB at 20 kHz, flat (within 0.1 dB) to
// 17 kHz and at least 84 dB down from 24 kHz, where folding would begin.
constexpr double CUTOFF_HZ = 20000.0;
constexpr double KAISER_BETA = 8.0;

constexpr double DC_CUTOFF_HZ = 15.0;

using KernelTable = std::array<std::array<std::int32_t, TAPS>, PHASES + 1>;
static_assert(TAPS == 2 * BandLimitedSynth::LATENCY_SAMPLES + 1);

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

  // The window is even, and the grid's times are exact in binary, so each
  // point's mirror image has exactly -t: one evaluation serves both.
  const double i0_beta = bessel_i0(KAISER_BETA);
  std::vector<double> window(SPAN);
  for (int i = 0; i < SPAN / 2; ++i) {
    const double u = ((i + 0.5) / GRID - HALF_WIDTH) / HALF_WIDTH;
    window[static_cast<std::size_t>(i)] = window[static_cast<std::size_t>(SPAN - 1 - i)] =
        bessel_i0(KAISER_BETA * std::sqrt(1.0 - u * u)) / i0_beta;
  }

  // The step itself, H(t) for t in [-HALF_WIDTH, HALF_WIDTH] on the grid,
  // by the midpoint rule.
  std::vector<double> step(SPAN + 1, 0.0);
  double sum = 0.0;
  for (int i = 0; i < SPAN; ++i) {
    const double t = (i + 0.5) / GRID - HALF_WIDTH;
    const double x = 2.0 * fc * t;
    const double sinc = std::sin(pi * x) / (pi * x);
    sum += sinc * window[static_cast<std::size_t>(i)];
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

// Draws one step: its differences, interpolated between two neighbouring
// phases of the table, times each bus's height, added to the bus's lane
// (a lane of a zero height is left alone). The hot loop of every edge: whole
// vectors and a last difference, so that the compiler vectorises the
// bodies; on x86-64 it also makes an AVX2 version, chosen when the processor
// has it (32-bit products and 32 x 32 -> 64-bit ones, four an instruction,
// which plain SSE2 lacks).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void draw_step(const std::int32_t* __restrict a, const std::int32_t* __restrict b, std::int32_t weight,
               std::array<std::int64_t* __restrict, 2> lanes, std::array<std::int32_t, 2> heights) {
  static_assert((TAPS - 1) % 8 == 0);
  // Neighbouring phases differ by at most 3,322, so the products fit 32 bits.
  std::int32_t taps[TAPS];
  std::int32_t added = 0;
  for (std::size_t j = 0; j < TAPS - 1; ++j) {
    taps[j] = a[j] + (((b[j] - a[j]) * weight) >> 16);
    added += taps[j];
  }
  // The last difference makes the step add exactly its height.
  taps[TAPS - 1] = static_cast<std::int32_t>(LEVEL_ONE) - added;
  for (std::size_t l = 0; l < 2; ++l) {
    if (heights[l] == 0) continue;
    std::int64_t* __restrict lane = lanes[l];
    const std::int64_t height = heights[l];
    for (std::size_t j = 0; j < TAPS - 1; ++j) lane[j] += height * taps[j];
    lane[TAPS - 1] += height * taps[TAPS - 1];
  }
}

const KernelTable& kernel() {
  static const KernelTable table = build_kernel();
  return table;
}

struct Position {
  std::uint64_t index;     // the sample point at or before the edge
  std::uint32_t fraction;  // how far past it, in 2^-24 of a sample
};

Position position_of(std::uint64_t clock) {
  const std::uint64_t scaled = (clock % CHIP_HZ) * RATE;
  const std::uint64_t rem = scaled % CHIP_HZ;
  return {(clock / CHIP_HZ) * RATE + scaled / CHIP_HZ, static_cast<std::uint32_t>((rem << FRACTION_BITS) / CHIP_HZ)};
}

// How many samples lie before `cycle`: the n with n * CLOCK_HZ < cycle * RATE.
std::uint64_t samples_before(std::uint64_t cycle) {
  const std::uint64_t scaled = (cycle % CLOCK_HZ) * RATE;
  return (cycle / CLOCK_HZ) * RATE + (scaled + CLOCK_HZ - 1) / CLOCK_HZ;
}

// The high-pass's R, as the header has it.
constexpr std::int64_t hp_coefficient() {
  const double pole = 1.0 - 2.0 * 3.14159265358979323846 * DC_CUTOFF_HZ / static_cast<double>(RATE);
  return static_cast<std::int64_t>(pole * static_cast<double>(std::int64_t{1} << BandLimitedSynth::HP_BITS) + 0.5);
}
static_assert(hp_coefficient() == BandLimitedSynth::HP_R);

// CHIP_FULL_STEP * 10^(-a/10), rounded: 2 dB of amplitude a step.
constexpr std::array<int, 16> CHIP_STEPS = {8666, 6884, 5468, 4343, 3450, 2740, 2177, 1729,
                                            1373, 1091, 867,  688,  547,  434,  345,  0};
static_assert(CHIP_STEPS[0] == BandLimitedSynth::CHIP_FULL_STEP);

}  // namespace

BandLimitedSynth::BandLimitedSynth() {
  for (auto& lane : ring_) lane.assign(RING_SAMPLES + TAPS, 0);
}

int BandLimitedSynth::chip_step(int attenuation) { return CHIP_STEPS[static_cast<std::size_t>(attenuation & 0x0F)]; }

std::int64_t BandLimitedSynth::audio_out_level() const {
  if (outlets_ != platform::SoundOutlets::pcjr) return 0;
  switch (source_) {
    case platform::AudioSource::speaker_line:
      return high_ ? STEP_HEIGHT : 0;
    case platform::AudioSource::sound_chip: {
      std::int64_t sum = 0;
      for (std::size_t v = 0; v < VOICES; ++v)
        if (voices_[v].high()) sum += chip_step(attenuations_[v]);
      return sum;
    }
    case platform::AudioSource::nothing:
      break;
  }
  return 0;
}

template <typename Change>
void BandLimitedSynth::change_audio_out(std::uint64_t clock, Change&& change) {
  run_voices_until(clock);
  const std::int64_t before = audio_out_level();
  change();
  const std::int64_t after = audio_out_level();
  if (after != before) add_step(clock, 0, after - before);
}

void BandLimitedSynth::run_voices_until(std::uint64_t clock) {
  // The voices are run one after another, each through a stretch of time, so
  // their steps arrive out of order. That is harmless while a stretch is
  // shorter than the ring, but a longer one would make one voice's late
  // steps finish samples before another's early steps were in: so long
  // stretches are taken half a ring at a time.
  constexpr std::uint64_t STRETCH = RING_SAMPLES / 2 * CHIP_HZ / RATE;
  const bool audible = routed(platform::AudioSource::sound_chip);
  while (voices_until_ < clock) {
    voices_until_ = std::min(clock, voices_until_ + STRETCH);
    for (std::size_t v = 0; v < VOICES; ++v) {
      const std::int64_t height = chip_step(attenuations_[v]);
      voices_[v].run_until(voices_until_, audible && height != 0,
                           [&](std::uint64_t at, bool high) { add_step(at, 0, high ? height : -height); });
    }
  }
}

void BandLimitedSynth::outlets(platform::SoundOutlets outlets) {
  change_audio_out(CHIP_CLOCKS_PER_CYCLE * next_ * CLOCK_HZ / RATE, [&] { outlets_ = outlets; });
}

void BandLimitedSynth::audio_source(std::uint64_t cycle, platform::AudioSource source) {
  change_audio_out(cycle * CHIP_CLOCKS_PER_CYCLE, [&] { source_ = source; });
}

void BandLimitedSynth::chip_divisor(std::uint64_t cycle, int channel, std::uint16_t divisor) {
  if (channel < 0 || channel >= VOICES) return;
  run_voices_until(cycle * CHIP_CLOCKS_PER_CYCLE);
  voices_[static_cast<std::size_t>(channel)].set_divisor(divisor);
}

void BandLimitedSynth::chip_attenuation(std::uint64_t cycle, int channel, std::uint8_t attenuation) {
  // The noise channel (3) is left unsounded: this program never uses it.
  if (channel < 0 || channel >= VOICES) return;
  change_audio_out(cycle * CHIP_CLOCKS_PER_CYCLE,
                   [&] { attenuations_[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(attenuation & 0x0F); });
}

void BandLimitedSynth::speaker_level(std::uint64_t cycle, bool high) {
  const std::uint64_t clock = cycle * CHIP_CLOCKS_PER_CYCLE;
  run_voices_until(clock);
  if (high == high_) return;
  high_ = high;
  const std::int64_t height = high ? STEP_HEIGHT : -STEP_HEIGHT;
  add_step(clock, height, routed(platform::AudioSource::speaker_line) ? height : 0);
}

void BandLimitedSynth::add_step(std::uint64_t clock, std::int64_t speaker_height, std::int64_t audio_out_height) {
  static_assert(RING_SAMPLES > TAPS && (RING_SAMPLES & (RING_SAMPLES - 1)) == 0);
  Position pos = position_of(clock);
  // The step touches samples index + 1 .. index + TAPS; none of them may be
  // one already computed.
  if (pos.index + 1 < next_) pos = {next_ - 1, 0};
  // Nor may it reach past the ring: finish the oldest samples early (they
  // no longer depend on anything still to come) and keep them for later.
  if (pos.index + TAPS >= next_ + RING_SAMPLES) {
    const auto early = static_cast<std::size_t>(pos.index + TAPS + 1 - RING_SAMPLES - next_);
    pending_.resize(pending_.size() + early);
    compute(pending_.data() + pending_.size() - early, early);
  }

  if (!kernel_) kernel_ = &kernel();
  const std::size_t phase = pos.fraction >> INTERP_BITS;
  const auto weight = static_cast<std::int32_t>(pos.fraction & ((1u << INTERP_BITS) - 1));
  const std::uint64_t first = pos.index + 1;
  const std::size_t at = first & (RING_SAMPLES - 1);
  // Heights are at most a speaker step.
  draw_step((*kernel_)[phase].data(), (*kernel_)[phase + 1].data(), weight,
            {ring_[SPEAKER].data() + at, ring_[AUDIO_OUT].data() + at},
            {static_cast<std::int32_t>(speaker_height), static_cast<std::int32_t>(audio_out_height)});
  if (speaker_height != 0) drawn_until_[SPEAKER] = std::max(drawn_until_[SPEAKER], first + TAPS);
  if (audio_out_height != 0) drawn_until_[AUDIO_OUT] = std::max(drawn_until_[AUDIO_OUT], first + TAPS);
}

void BandLimitedSynth::wrap_ring() {
  for (auto& lane : ring_) {
    for (std::size_t j = 0; j < TAPS; ++j) {
      lane[j] += lane[RING_SAMPLES + j];
      lane[RING_SAMPLES + j] = 0;
    }
  }
}

namespace {
// Takes frames as they are, into an array.
struct FrameWriter {
  BandLimitedSynth::Frame* out;
  bool wants(std::size_t) const { return false; }
  template <bool, bool>
  void sample(const BandLimitedSynth::Frame& frame) { *out++ = frame; }
};
}  // namespace

void BandLimitedSynth::compute(Frame* out, std::size_t count) {
  FrameWriter writer{out};
  make(count, writer);
}

std::uint64_t BandLimitedSynth::samples_due(std::uint64_t cycle) const {
  const std::uint64_t target = samples_before(cycle);
  return target > emitted_ ? target - emitted_ : 0;
}

void BandLimitedSynth::render_until(std::uint64_t cycle, std::vector<Frame>& out) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(samples_due(cycle)));
  FrameWriter writer{out.data() + start};
  render_until(cycle, writer);
}

void BandLimitedSynth::render_until(std::uint64_t cycle, std::vector<std::int16_t>& out) {
  scratch_.clear();
  render_until(cycle, scratch_);
  constexpr std::int32_t half = 1 << (FRAME_BITS - 1);
  for (const Frame& f : scratch_)
    out.push_back(static_cast<std::int16_t>(std::clamp<std::int32_t>((f[SPEAKER] + half) >> FRAME_BITS, -32768, 32767)));
}

}  // namespace host
