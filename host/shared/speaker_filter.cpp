/*
 * Turns a speaker's two corner frequencies into fixed-point coefficients for a first-order
 * high-pass and a second-order low-pass.
 */
#include "host/shared/speaker_filter.h"

#include <cmath>

namespace host {

namespace {
constexpr double COEFF_ONE = static_cast<double>(std::int64_t{1} << SpeakerFilter::COEFF_BITS);
constexpr double PI = 3.14159265358979323846;

// Rounds to the nearest step of 2^-COEFF_BITS.
std::int64_t fixed(double c) { return std::llround(c * COEFF_ONE); }
}  // namespace

SpeakerFilter::SpeakerFilter(const SpeakerModel& model, int sample_rate) {
  const double fs = static_cast<double>(sample_rate);
  const double rc = 1.0 / (2.0 * PI * model.low_hz);
  hp_a_ = fixed(rc / (rc + 1.0 / fs));

  // The low-pass's biquad by the bilinear transform, Q = 1/sqrt(2).
  const double w0 = 2.0 * PI * model.high_hz / fs;
  const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
  const double cosw = std::cos(w0);
  // Dividing by a0 makes the leading feedback coefficient 1. The low-pass then passes a constant
  // level unchanged, but for rounding: b0 + b1 + b2 equals 1 + a1 + a2.
  const double a0 = 1.0 + alpha;
  b0_ = fixed((1.0 - cosw) / 2.0 / a0);  // and b2
  b1_ = fixed((1.0 - cosw) / a0);
  a1_ = fixed(-2.0 * cosw / a0);
  a2_ = fixed((1.0 - alpha) / a0);
}

}  // namespace host
