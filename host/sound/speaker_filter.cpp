/*
 * Turns a speaker's two corner frequencies into the coefficients that process() applies to each
 * sample, and multiplies the poles out into one cubic.
 */
#include "host/sound/speaker_filter.h"

#include <cmath>

namespace host {

namespace {
constexpr double PI = 3.14159265358979323846;
}  // namespace

SpeakerFilter::SpeakerFilter(const SpeakerModel& model, int sample_rate) {
  const double fs = static_cast<double>(sample_rate);
  const double rc = 1.0 / (2.0 * PI * model.low_hz);
  // For a 250 Hz corner at 48 kHz this is about 0.968; below 1, so the high-pass settles.
  hp_a_ = rc / (rc + 1.0 / fs);

  // The low-pass's biquad by the bilinear transform, Q = 1/sqrt(2).
  const double w0 = 2.0 * PI * model.high_hz / fs;
  const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
  const double cosw = std::cos(w0);
  const double a0 = 1.0 + alpha;
  b0_ = (1.0 - cosw) / 2.0 / a0;  // and b2
  b1_ = (1.0 - cosw) / a0;
  a1_ = -2.0 * cosw / a0;
  a2_ = (1.0 - alpha) / a0;
}

std::array<double, 4> SpeakerFilter::denominator() const {
  return {1.0, a1_ - hp_a_, a2_ - hp_a_ * a1_, -hp_a_ * a2_};
}

}  // namespace host
