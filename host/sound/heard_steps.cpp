#include "host/sound/heard_steps.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace host {

namespace {

constexpr int HALF_WIDTH = HeardSteps::HALF_WIDTH;
constexpr int TAPS = HeardSteps::TAPS;
constexpr int PHASES = HeardSteps::PHASES;
constexpr int ORDER = HeardSteps::ORDER;
constexpr double RATE = HeardSteps::SAMPLE_RATE;
constexpr double PI = 3.14159265358979323846;

// Low-pass behind the steps: -6 dB at 20 kHz, flat (within 0.1 dB) to
// 17 kHz and at least 84 dB down from 24 kHz, where folding would begin.
constexpr double CUTOFF_HZ = 20000.0;
constexpr double KAISER_BETA = 8.0;

// The high-pass's pole, R = 1 - 2 pi 15 Hz / fs: y[n] = d[n] + R y[n-1]
// takes the differences d of a level to that level less its slow drift.
constexpr double DC_POLE = 1.0 - 2.0 * PI * HeardSteps::DC_CUTOFF_HZ / RATE;

// The modified Bessel function I0 by its series, sum of ((x/2)^k / k!)^2,
// with the reciprocals of k^2 at hand: the window takes 16,384 of these at
// every start, and divisions would be most of the program's start-up.
double bessel_i0(double x) {
  static constexpr auto INVERSE_SQUARES = [] {
    std::array<double, 64> r{};
    for (std::size_t k = 1; k < r.size(); ++k) r[k] = 1.0 / static_cast<double>(k * k);
    return r;
  }();
  const double quarter_square = x * x / 4.0;
  double sum = 1.0;
  double term = 1.0;
  for (std::size_t k = 1; k < INVERSE_SQUARES.size(); ++k) {
    term *= quarter_square * INVERSE_SQUARES[k];
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

using Kernel = std::vector<std::array<double, TAPS>>;

// Row p holds the differences of the band-limited step whose edge falls
// p/PHASES of a sample after a sample point: entry j is how much the step
// adds at the (j+1)th sample after that point. Row PHASES is row 0 moved
// along one sample, so that interpolation works across the whole interval.
Kernel build_kernel() {
  // Integration points per sample: two a phase keep the midpoint rule far
  // closer than the interpolation between phases.
  constexpr int GRID = PHASES * 2;
  constexpr int SPAN = 2 * HALF_WIDTH * GRID;
  const double fc = CUTOFF_HZ / RATE;

  // The windowed sinc is even, and the grid's times are exact in binary, so
  // each point's mirror image has exactly -t: one evaluation serves both.
  const double i0_beta = bessel_i0(KAISER_BETA);
  std::vector<double> windowed(SPAN);
  for (int i = 0; i < SPAN / 2; ++i) {
    const double t = (i + 0.5) / GRID - HALF_WIDTH;
    const double u = t / HALF_WIDTH;
    const double x = 2.0 * fc * t;
    windowed[static_cast<std::size_t>(i)] = windowed[static_cast<std::size_t>(SPAN - 1 - i)] =
        std::sin(PI * x) / (PI * x) * bessel_i0(KAISER_BETA * std::sqrt(1.0 - u * u)) / i0_beta;
  }

  // The step itself, H(t) for t in [-HALF_WIDTH, HALF_WIDTH] on the grid,
  // by the midpoint rule.
  std::vector<double> step(SPAN + 1, 0.0);
  double sum = 0.0;
  for (int i = 0; i < SPAN; ++i) {
    sum += windowed[static_cast<std::size_t>(i)];
    step[static_cast<std::size_t>(i) + 1] = sum;
  }
  for (double& v : step) v /= sum;

  auto step_at = [&](int grid_index) {
    if (grid_index <= 0) return 0.0;
    if (grid_index >= SPAN) return 1.0;
    return step[static_cast<std::size_t>(grid_index)];
  };

  Kernel kernel(PHASES + 1);
  for (int p = 0; p <= PHASES; ++p) {
    for (int j = 0; j < TAPS; ++j) {
      // Sample j + 1 after the point sits at t = j + 1 - HALF_WIDTH - p/PHASES
      // relative to the step's centre.
      const int hi = (j + 1) * GRID - p * (GRID / PHASES);
      kernel[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = step_at(hi) - step_at(hi - GRID);
    }
  }
  return kernel;
}

// The listener's whole filter, a sample at a time, fed differences.
class Listening {
 public:
  explicit Listening(const std::optional<SpeakerModel>& speaker) {
    if (speaker) speaker_.emplace(*speaker, HeardSteps::SAMPLE_RATE);
  }
  double process(double difference) {
    level_ = difference + DC_POLE * level_;
    return speaker_ ? speaker_->process(level_) : level_;
  }
  // Its poles as 1 + e1 z^-1 + ... + e4 z^-4.
  std::array<double, ORDER + 1> denominator() const {
    const std::array<double, 4> c = speaker_ ? speaker_->denominator() : std::array<double, 4>{1.0, 0.0, 0.0, 0.0};
    // Times the high-pass's (1 - R z^-1).
    std::array<double, ORDER + 1> e{};
    for (std::size_t i = 0; i < c.size(); ++i) {
      e[i] += c[i];
      e[i + 1] -= DC_POLE * c[i];
    }
    return e;
  }

 private:
  double level_ = 0;
  std::optional<SpeakerFilter> speaker_;
};

}  // namespace

HeardSteps::HeardSteps(const std::optional<SpeakerModel>& speaker)
    : taps_((PHASES + 1) * ROW), rises_(PHASES * ROW) {
  static const Kernel kernel = build_kernel();
  for (std::size_t p = 0; p <= PHASES; ++p) {
    Listening listening(speaker);
    for (std::size_t m = 0; m < ROW; ++m) taps_[p * ROW + m] = listening.process(m < TAPS ? kernel[p][m] : 0.0);
  }
  for (std::size_t i = 0; i < rises_.size(); ++i) rises_[i] = taps_[i + ROW] - taps_[i];

  // The tail from each unit state in turn.
  const auto e = Listening(speaker).denominator();
  for (std::size_t k = 0; k < ORDER; ++k) {
    std::array<double, ORDER + BLOCK> y{};  // y[i] is the value ORDER - i samples before the block
    y[k] = 1.0;
    for (std::size_t j = 0; j < BLOCK; ++j) {
      double v = 0;
      for (std::size_t i = 1; i <= ORDER; ++i) v -= e[i] * y[ORDER + j - i];
      y[ORDER + j] = v;
      tail_[k][j] = v;
    }
  }
}

const HeardSteps& HeardSteps::of(const std::optional<SpeakerModel>& speaker) {
  // A handful of listeners at most: the raw one and the three loudspeakers.
  static std::mutex mutex;
  static std::vector<std::pair<std::optional<SpeakerModel>, std::unique_ptr<HeardSteps>>> made;
  const std::lock_guard lock(mutex);
  for (const auto& [key, steps] : made)
    if (key == speaker) return *steps;
  made.emplace_back(speaker, std::make_unique<HeardSteps>(speaker));
  return *made.back().second;
}

}  // namespace host
