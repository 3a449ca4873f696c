#include "host/sound/band_limited_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sound/peak_limiter.h"

namespace host {

namespace {

constexpr std::uint64_t CLOCK_HZ = platform::TIMER_HZ;
// The sound generator's clock is 3,579,546 Hz, so its edges fall on thirds
// of a cycle and speaker edges on every third chip clock.
constexpr std::uint64_t CHIP_CLOCKS_PER_CYCLE = BandLimitedSynth::CHIP_CLOCKS_PER_CYCLE;
constexpr std::uint64_t CHIP_HZ = CLOCK_HZ * CHIP_CLOCKS_PER_CYCLE;
constexpr std::uint64_t RATE = BandLimitedSynth::SAMPLE_RATE;

constexpr int FRACTION_BITS = 24;  // 8 bits of phase, 16 of interpolation
constexpr int INTERP_BITS = 16;
static_assert(HeardSteps::PHASES == 1 << (FRACTION_BITS - INTERP_BITS));
constexpr std::size_t FIRST_TAIL = HeardSteps::FIRST_TAIL;
constexpr std::size_t ROW = HeardSteps::ROW;
constexpr std::size_t RING_BLOCKS = BandLimitedSynth::RING_BLOCKS;

// Below this (in output units) a tail can no longer move a sample by a
// thousandth of a unit, however it rings: it is let go, so that silence
// comes out as exact zeros and the state never sinks into subnormal numbers.
constexpr double TAIL_FLOOR = 1e-6;

struct Position {
  std::uint64_t index;     // the sample point at or before the edge
  std::uint32_t fraction;  // how far past it, in 2^-24 of a sample
};

Position position_of(std::uint64_t clock) {
  const std::uint64_t scaled = (clock % CHIP_HZ) * RATE;
  const std::uint64_t rem = scaled % CHIP_HZ;
  return {(clock / CHIP_HZ) * RATE + scaled / CHIP_HZ, static_cast<std::uint32_t>((rem << FRACTION_BITS) / CHIP_HZ)};
}

// CHIP_FULL_STEP * 10^(-a/10), rounded: 2 dB of amplitude a step.
constexpr std::array<int, 16> CHIP_STEPS = {8666, 6884, 5468, 4343, 3450, 2740, 2177, 1729,
                                            1373, 1091, 867,  688,  547,  434,  345,  0};
static_assert(CHIP_STEPS[0] == BandLimitedSynth::CHIP_FULL_STEP);

// The hot loops, over fixed lengths so that the compiler vectorises them; on
// x86-64 it also makes AVX2 versions, chosen when the processor has them.
// Either does the same multiplications and additions in the same order, so
// the samples are the same. GCC only: clang refuses an AVX2 version that
// calls the small vector helpers below, even inlined.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define BOBBLEKIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BOBBLEKIN_VECTOR_CLONES
#endif

constexpr std::size_t BLOCK = HeardSteps::BLOCK;
constexpr std::size_t ORDER = HeardSteps::ORDER;

// Four samples at once, in the compiler's own vectors: SSE2 pairs by
// default, one AVX register in the AVX2 versions. They never cross a call
// that is not inlined, so how such vectors would be passed does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
using Four = double __attribute__((vector_size(32)));
using FourSamples = std::int16_t __attribute__((vector_size(8)));
constexpr std::size_t FOUR = 4;
static_assert(FIRST_TAIL % FOUR == 0 && BLOCK % FOUR == 0);

Four load(const double* p) {
  Four v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(double* p, Four v) { std::memcpy(p, &v, sizeof v); }

// A step's samples up to its block boundary, `drawn` of them (FIRST_TAIL
// to FIRST_TAIL + BLOCK - 1), interpolated between two phases, and its last
// ORDER values, oldest first, added to those joining the tail there.
BOBBLEKIN_VECTOR_CLONES
void draw_step(double* lane, const double* taps, const double* rises, double height, double rise, std::size_t drawn,
               double* joining) {
  for (std::size_t m = 0; m < FIRST_TAIL; m += FOUR)
    store(lane + m, load(lane + m) + (height * load(taps + m) + rise * load(rises + m)));
  using FourIndex = std::int64_t __attribute__((vector_size(32)));
  const FourIndex counting = {0, 1, 2, 3};
  for (std::size_t m = FIRST_TAIL; m < FIRST_TAIL + BLOCK; m += FOUR) {
    const Four value = height * load(taps + m) + rise * load(rises + m);
    const FourIndex index = counting + static_cast<std::int64_t>(m);
    store(lane + m, load(lane + m) + (index < static_cast<std::int64_t>(drawn) ? value : Four{}));
  }
  const std::size_t oldest = drawn - ORDER;
  store(joining, load(joining) + (height * load(taps + oldest) + rise * load(rises + oldest)));
}

using FourMask = std::int64_t __attribute__((vector_size(32)));

// Inlined always, as the helpers above are by their size: these vectors
// must not be passed between the AVX2 and the default versions.
// The sizes of four values: their sign bits cleared, exactly |v|.
[[gnu::always_inline]] inline Four size_of(Four v) {
  constexpr std::int64_t ALL_BUT_SIGN = 0x7FFF'FFFF'FFFF'FFFF;
  FourMask bits;
  std::memcpy(&bits, &v, sizeof v);
  bits &= ALL_BUT_SIGN;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Whether any lane of a comparison's result is true: one test of all the
// lanes together, not one branch a lane.
[[gnu::always_inline]] inline bool any(FourMask m) { return ((m[0] | m[1]) | (m[2] | m[3])) != 0; }

// Through the limiter (where `bend`: a lane of the block is past its knee;
// below it the limiter gives every value back unchanged), rounded to the
// nearest whole unit (ties to even: adding and taking away 1.5 * 2^52
// leaves no bits below the units) and held to 16 bits.
[[gnu::always_inline]] inline FourSamples to_samples(Four y, bool bend) {
  using FourWhole = std::int32_t __attribute__((vector_size(16)));
  constexpr double ROUNDER = 6755399441055744.0;
  if (bend) [[unlikely]]
    for (std::size_t i = 0; i < FOUR; ++i) y[i] = PeakLimiter::apply(y[i]);
  const Four low = Four{} - 32768.0, high = Four{} + 32767.0;
  y = y < low ? low : y;
  y = y > high ? high : y;
  return __builtin_convertvector(__builtin_convertvector((y + ROUNDER) - ROUNDER, FourWhole), FourSamples);
}

// One ear, as the blocks are run: its tail's state (the last ORDER values,
// oldest first) and what steps add to it at each block boundary.
struct EarRun {
  const double* matrix;  // HeardSteps::tail(), ORDER rows of BLOCK
  double* state;
  double* added;  // RING_BLOCKS states, by block number
};

// Finishes `blocks` whole blocks from `ring` (each cleared as it is taken)
// into `out`: what the steps drew plus each ear's tail, which at each
// boundary moves on to the block's last values and takes in the steps that
// join it there (`joining` is the block number of the first boundary). An
// ear's tail is let go once it is below the floor. Without `commit`, the
// ears are left as they were: a part of a block, worked out on a copy.
//
// For a fixed number of ears, so that their states stay in registers from
// block to block and the sums over the state are written out in full: the
// same products, added in the same order (the ring's draw, then each ear's
// tail in turn, each tail summed from its oldest state value on), as ever.
template <std::size_t EARS>
[[gnu::always_inline]] inline void run_blocks_of(double* ring, std::size_t joining, std::size_t blocks,
                                                 const EarRun* ears, bool commit, std::int16_t* out) {
  Four state[EARS];
  const double* matrix[EARS];
  for (std::size_t e = 0; e < EARS; ++e) {
    state[e] = load(ears[e].state);
    matrix[e] = ears[e].matrix;
  }
  for (std::size_t b = 0; b < blocks; ++b, ring += BLOCK, out += BLOCK) {
    Four low = load(ring), high = load(ring + FOUR);
    store(ring, Four{});
    store(ring + FOUR, Four{});
    const std::size_t join = (joining + b) & (RING_BLOCKS - 1);
#pragma GCC unroll 2
    for (std::size_t e = 0; e < EARS; ++e) {
      const double* m = matrix[e];
      const Four s = state[e];
      Four tail_low = load(m) * s[0], tail_high = load(m + FOUR) * s[0];
      tail_low += load(m + BLOCK) * s[1];
      tail_high += load(m + BLOCK + FOUR) * s[1];
      tail_low += load(m + 2 * BLOCK) * s[2];
      tail_high += load(m + 2 * BLOCK + FOUR) * s[2];
      tail_low += load(m + 3 * BLOCK) * s[3];
      tail_high += load(m + 3 * BLOCK + FOUR) * s[3];
      static_assert(ORDER == 4, "the sums above run over the whole state");
      low += tail_low;
      high += tail_high;
      if (!commit) continue;
      double* added = ears[e].added + join * ORDER;
      const Four next = tail_high + load(added);
      store(added, Four{});
      const FourMask below = size_of(next) < TAIL_FLOOR;
      state[e] = any(~below) ? next : Four{};
    }
    const bool bend = any((size_of(low) > PeakLimiter::KNEE) | (size_of(high) > PeakLimiter::KNEE));
    const FourSamples first = to_samples(low, bend), second = to_samples(high, bend);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + FOUR, &second, sizeof second);
  }
  if (commit)
    for (std::size_t e = 0; e < EARS; ++e) store(ears[e].state, state[e]);
}

BOBBLEKIN_VECTOR_CLONES
void run_blocks_one_ear(double* ring, std::size_t joining, std::size_t blocks, const EarRun* ears, bool commit,
                        std::int16_t* out) {
  run_blocks_of<1>(ring, joining, blocks, ears, commit, out);
}

BOBBLEKIN_VECTOR_CLONES
void run_blocks_two_ears(double* ring, std::size_t joining, std::size_t blocks, const EarRun* ears, bool commit,
                         std::int16_t* out) {
  run_blocks_of<2>(ring, joining, blocks, ears, commit, out);
}

void run_blocks(double* ring, std::size_t joining, std::size_t blocks, const EarRun* ears, std::size_t count,
                bool commit, std::int16_t* out) {
  static_assert(BandLimitedSynth::BUSES == 2);
  if (count == 2) run_blocks_two_ears(ring, joining, blocks, ears, commit, out);
  else run_blocks_one_ear(ring, joining, blocks, ears, commit, out);
}

}  // namespace

BandLimitedSynth::BandLimitedSynth(const Ears& ears) : ring_(RING_SAMPLES + ROW, 0.0) {
  ears_.front().gain = -1;  // unlike any ears, so that these are taken
  listen(ears);
}

void BandLimitedSynth::listen(const Ears& ears) {
  if (ears == ears_) return;
  ears_ = ears;
  std::fill(ring_.begin(), ring_.end(), 0.0);
  for (std::size_t b = 0; b < BUSES; ++b) {
    Listener& l = listeners_[b];
    l = Listener{};
    if (ears[b].gain == 0) continue;
    l.heard = true;
    l.gain = ears[b].gain;
  }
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
  const bool audible = routed(platform::AudioSource::sound_chip) && listeners_[AUDIO_OUT].heard;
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
  static_assert(RING_SAMPLES > ROW + BLOCK && (RING_SAMPLES & (RING_SAMPLES - 1)) == 0);
  const bool speaker = speaker_height != 0 && listeners_[SPEAKER].heard;
  const bool audio_out = audio_out_height != 0 && listeners_[AUDIO_OUT].heard;
  if (!speaker && !audio_out) return;
  Position pos = position_of(clock);
  // The step touches samples index + 1 onwards; none of them may be one
  // already computed.
  if (pos.index + 1 < next_) pos = {next_ - 1, 0};
  const std::uint64_t first = pos.index + 1;
  // Nor may it reach past the ring, nor its tail join beyond the blocks
  // kept: finish the oldest samples early (they no longer depend on
  // anything still to come) and keep them for later.
  if (first + ROW + BLOCK > next_ + RING_SAMPLES) {
    const auto early = static_cast<std::size_t>(first + ROW + BLOCK - RING_SAMPLES - next_);
    pending_.resize(pending_.size() + early);
    make(early, pending_.data() + pending_.size() - early);
  }
  const std::size_t phase = pos.fraction >> INTERP_BITS;
  const double weight = static_cast<double>(pos.fraction & ((1u << INTERP_BITS) - 1)) / (1u << INTERP_BITS);
  if (speaker) draw(listeners_[SPEAKER], phase, weight, static_cast<double>(speaker_height), first);
  if (audio_out) draw(listeners_[AUDIO_OUT], phase, weight, static_cast<double>(audio_out_height), first);
}

void BandLimitedSynth::draw(Listener& listener, std::size_t phase, double weight, double height, std::uint64_t first) {
  if (!listener.steps) [[unlikely]] start_hearing(listener);
  const HeardSteps& steps = *listener.steps;
  const double* taps = steps.taps(phase);
  const double* rises = steps.rises(phase);
  const double h = height * listener.gain;
  const double rise = h * weight;
  // The step's samples run up to the first block boundary at least
  // FIRST_TAIL samples on, where its tail joins the ear's.
  const std::uint64_t boundary = (first + FIRST_TAIL + BLOCK - 1) / BLOCK * BLOCK;
  const auto drawn = static_cast<std::size_t>(boundary - first);
  draw_step(ring_.data() + (first & (RING_SAMPLES - 1)), taps, rises, h, rise, drawn,
            listener.added[(boundary / BLOCK) % RING_BLOCKS].data());
  listener.joins_until = std::max(listener.joins_until, boundary);
}

void BandLimitedSynth::start_hearing(Listener& listener) {
  listener.steps = &HeardSteps::of(ears_[static_cast<std::size_t>(&listener - listeners_.data())].speaker);
  listener.added.assign(RING_BLOCKS, State{});
}

void BandLimitedSynth::wrap_ring() {
  for (std::size_t j = 0; j < ROW; ++j) {
    ring_[j] += ring_[RING_SAMPLES + j];
    ring_[RING_SAMPLES + j] = 0;
  }
}

void BandLimitedSynth::make(std::size_t count, std::int16_t* out) {
  while (count > 0) {
    // The ears whose tails ring, or will once steps already drawn join them.
    std::array<EarRun, BUSES> ears;
    std::size_t hearing = 0;
    for (Listener& l : listeners_) {
      if (l.steps && (l.tail != State{} || l.joins_until > next_))
        ears[hearing++] = {l.steps->tail()[0].data(), l.tail.data(), l.added[0].data()};
    }
    // Nothing drawn still to come and nothing ringing: silence, exactly.
    if (hearing == 0) {
      std::fill_n(out, count, std::int16_t{0});
      next_ += count;
      return;
    }
    const auto from = static_cast<std::size_t>(next_ % BLOCK);
    const auto at = static_cast<std::size_t>(next_ & (RING_SAMPLES - 1));
    const std::size_t joining = (at - from) / BLOCK + 1;
    std::size_t n;
    if (from == 0 && count >= BLOCK) {
      // Whole blocks, as far as the ring's end.
      const std::size_t blocks = std::min(count, RING_SAMPLES - at) / BLOCK;
      run_blocks(ring_.data() + at, joining, blocks, ears.data(), hearing, true, out);
      n = blocks * BLOCK;
    } else {
      // Part of a block, at the ends of a call: the whole block is worked
      // out on a copy, and only the part due is taken from the ring. The
      // tails move on only once the block's last sample is done.
      n = std::min<std::size_t>(count, BLOCK - from);
      double* ring = ring_.data() + (at - from);
      std::array<double, BLOCK> copy;
      std::copy_n(ring, BLOCK, copy.begin());
      std::array<std::int16_t, BLOCK> samples;
      run_blocks(copy.data(), joining, 1, ears.data(), hearing, from + n == BLOCK, samples.data());
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(from), n, out);
      std::fill_n(ring + from, n, 0.0);
    }
    out += n;
    count -= n;
    next_ += n;
    if ((next_ & (RING_SAMPLES - 1)) == 0) wrap_ring();
  }
}

std::uint64_t BandLimitedSynth::samples_before(std::uint64_t cycle) {
  const std::uint64_t scaled = (cycle % CLOCK_HZ) * RATE;
  return (cycle / CLOCK_HZ) * RATE + (scaled + CLOCK_HZ - 1) / CLOCK_HZ;
}

void BandLimitedSynth::start_at(std::uint64_t cycle) {
  next_ = emitted_ = samples_before(cycle);
  voices_until_ = cycle * CHIP_CLOCKS_PER_CYCLE;
}

std::uint64_t BandLimitedSynth::samples_due(std::uint64_t cycle) const {
  const std::uint64_t target = samples_before(cycle);
  return target > emitted_ ? target - emitted_ : 0;
}

void BandLimitedSynth::render_until(std::uint64_t cycle, std::vector<std::int16_t>& out) {
  run_voices_until(cycle * CHIP_CLOCKS_PER_CYCLE);
  const std::uint64_t due = samples_due(cycle);
  const std::size_t available = pending_.size() - pending_read_;
  const auto from_pending = static_cast<std::size_t>(std::min<std::uint64_t>(due, available));
  out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_read_),
             pending_.begin() + static_cast<std::ptrdiff_t>(pending_read_ + from_pending));
  pending_read_ += from_pending;
  emitted_ += from_pending;
  if (pending_read_ == pending_.size()) {
    pending_.clear();
    pending_read_ = 0;
  }
  if (due > from_pending) {
    const std::size_t start = out.size();
    const auto count = static_cast<std::size_t>(due - from_pending);
    out.resize(start + count);
    make(count, out.data() + start);
    emitted_ = next_;
  }
}

}  // namespace host
