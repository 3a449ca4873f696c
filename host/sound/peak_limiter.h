#pragma once
#include <cmath>

namespace host {

// The last stage of the sound, in output units (16-bit full scale 32,768):
// samples up to KNEE pass exactly as they are; above it the curve bends
// smoothly (its slope still 1 at the knee) towards CEILING, which it never
// passes. The title tune stays below the knee on both machines (the mixer's
// levels leave it room), and expressions over its loudest chords on the
// PCjr touch it now and then, a few dozen samples bent by up to about
// 1.4 dB; what a program could still write to the ports, such as all three
// chip voices at full level with the speaker line, is bent hard instead of
// being clipped at full scale.
//
// A fixed curve and not a gain that rides up and down: it has no memory and
// no delay, so the samples are the same however the sound is asked for.
struct PeakLimiter {
  static constexpr double KNEE = 26000;     // -2.0 dBFS
  static constexpr double CEILING = 29000;  // -1.05 dBFS

  static double apply(double x) {
    const double size = std::fabs(x);
    if (size <= KNEE) return x;
    constexpr double ROOM = CEILING - KNEE;
    const double bent = KNEE + ROOM * std::tanh((size - KNEE) / ROOM);
    return x < 0 ? -bent : bent;
  }
};

}  // namespace host
