/*
 * Scales 16-bit samples in place by a percentage, or zeroes them while muted; the percentage
 * survives a mute.
 */
#include "host/window/window_volume.h"

#include <algorithm>

namespace host {

WindowVolume::WindowVolume(int percent) : percent_(percent) {}

void WindowVolume::step(int steps) {
  // From 95, one step up gives 105, held to 100.
  percent_ = std::clamp(percent_ + steps * STEP, 0, 100);
  muted_ = false;
}

void WindowVolume::apply(std::vector<std::int16_t>& samples) const {
  if (muted_) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    return;
  }
  if (percent_ >= 100) return;
  // Lower only, so nothing can overflow.
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(s * percent_ / 100);
}

}  // namespace host
