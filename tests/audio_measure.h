#pragma once
// Measurements of 48 kHz sound for the tests: level, pitch and the strength
// of one frequency.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace test {

inline constexpr double AUDIO_RATE = 48000.0;

template <typename T>
double rms_of(const std::vector<T>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
  return std::sqrt(sum / static_cast<double>(to - from));
}

template <typename T>
int peak_of(const std::vector<T>& x, std::size_t from, std::size_t to) {
  int p = 0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(x[i])));
  return p;
}

// Frequency from the rising crossings of the mean in [from, to), each placed
// between its two samples.
template <typename T>
double pitch_of(const std::vector<T>& x, std::size_t from, std::size_t to) {
  double mean = 0;
  for (std::size_t i = from; i < to; ++i) mean += static_cast<double>(x[i]);
  mean /= static_cast<double>(to - from);
  double first = -1, last = -1;
  int rises = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    const double y0 = static_cast<double>(x[i - 1]) - mean, y1 = static_cast<double>(x[i]) - mean;
    if (y0 < 0 && y1 >= 0) {
      const double at = static_cast<double>(i - 1) + y0 / (y0 - y1);
      if (first < 0) first = at;
      last = at;
      ++rises;
    }
  }
  return rises < 2 ? 0 : (rises - 1) * AUDIO_RATE / (last - first);
}

// The amplitude of the component at `hz` in [from, to), through a Hann window
// (so a neighbouring tone a few hundred hertz away leaks in far below 1%).
template <typename T>
double amplitude_at(const std::vector<T>& x, std::size_t from, std::size_t to, double hz) {
  const double pi = 3.14159265358979323846;
  const double n = static_cast<double>(to - from);
  double re = 0, im = 0, wsum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double k = static_cast<double>(i - from);
    const double w = 0.5 - 0.5 * std::cos(2 * pi * k / n);
    const double phase = 2 * pi * hz * k / AUDIO_RATE;
    re += w * static_cast<double>(x[i]) * std::cos(phase);
    im += w * static_cast<double>(x[i]) * std::sin(phase);
    wsum += w;
  }
  return 2 * std::sqrt(re * re + im * im) / wsum;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace test
