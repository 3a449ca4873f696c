/*
 * Feeds the chosen samples to one libebur128 meter in 100 ms blocks, polling the short-term
 * loudness after each and keeping the highest, then reads the integrated loudness and true peak
 * once at the end.
 */
#include "tools/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tools {

Loudness loudness_of(const std::vector<std::int16_t>& audio, std::size_t from, std::size_t to) {
  constexpr unsigned RATE = 48000;
  constexpr std::size_t STEP = RATE / 10;  // the short-term window is read every 100 ms
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
      ebur128_init(1, RATE, EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK),
      [](ebur128_state* s) { ebur128_destroy(&s); });
  if (!state) throw std::runtime_error("libebur128 could not start a meter");
  to = std::min(to, audio.size());
  double loudest = -HUGE_VAL;
  for (std::size_t at = from; at < to; at += STEP) {
    const std::size_t n = std::min(STEP, to - at);
    ebur128_add_frames_short(state.get(), audio.data() + at, n);
    double short_term;
    // The window is only whole once 3 s have gone in.
    if (at + n - from >= 3 * RATE && ebur128_loudness_shortterm(state.get(), &short_term) == EBUR128_SUCCESS)
      loudest = std::max(loudest, short_term);
  }
  // A stretch under 3 s never fills the window, so its short-term figure stays at minus infinity.
  Loudness l{-HUGE_VAL, loudest, -HUGE_VAL};
  ebur128_loudness_global(state.get(), &l.integrated);
  double peak = 0;
  ebur128_true_peak(state.get(), 0, &peak);
  // The meter gives a linear amplitude: 0.5 becomes about -6.02 dB.
  l.true_peak = peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
  return l;
}

}  // namespace tools
