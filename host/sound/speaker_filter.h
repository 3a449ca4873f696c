#pragma once
#include <array>

namespace host {

// The sound of one small loudspeaker of the time: a one-pole high-pass at
// its cone's resonance, below which a small cone moves little air, and a
// two-pole low-pass (Butterworth) where its cone breaks up and its voice
// coil's inductance takes over. Square waves lose their harshest top and
// their lowest notes thin out, as they did; a one-pole low corner, unlike a
// second-order one, keeps each half of a square wave on its own side of zero.
struct SpeakerModel {
  double low_hz;   // cone resonance
  double high_hz;  // cone breakup and voice-coil inductance
  bool operator==(const SpeakerModel&) const = default;
};

// The PC's speaker: a 2 1/4-inch (57 mm) cone behind the front of the system
// unit, on no baffle worth the name. So small a cone resonates near 250 Hz
// and is down by 6 kHz.
inline constexpr SpeakerModel PC_SPEAKER{250.0, 6000.0};
// The PCjr's beeper: a smaller driver still, about 1 1/2 inches (38 mm) in the
// system unit, meant for beeps: resonance near 400 Hz, down by 5 kHz.
inline constexpr SpeakerModel PCJR_BEEPER{400.0, 5000.0};
// The monitor's or television's speaker: a 3-inch (76 mm) cone in a closed
// cabinet, resonance near 150 Hz, and a voice coil whose inductance rolls it
// off from about 7 kHz.
inline constexpr SpeakerModel MONITOR_SPEAKER{150.0, 7000.0};

// One loudspeaker's filter, a sample at a time. The synthesizer does not run
// it sample by sample: it uses it to work out how a whole step sounds (see
// HeardSteps), so this is both that description and its reference.
class SpeakerFilter {
 public:
  SpeakerFilter(const SpeakerModel& model, int sample_rate);
  double process(double x) {
    const double h = hp_a_ * (hp_y1_ + x - hp_x1_);
    hp_x1_ = x;
    hp_y1_ = h;
    // b2 is b0, the low-pass being symmetric.
    const double y = b0_ * (h + x2_) + b1_ * x1_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = h;
    y2_ = y1_;
    y1_ = y;
    return y;
  }
  // The filter's poles as the polynomial 1 + c1 z^-1 + c2 z^-2 + c3 z^-3:
  // the high-pass's (1 - a z^-1) times the low-pass's (1 + a1 z^-1 + a2 z^-2).
  std::array<double, 4> denominator() const;

 private:
  // High-pass: y = a (y1 + x - x1).
  double hp_a_;
  double hp_x1_ = 0, hp_y1_ = 0;
  // Low-pass, direct form I: y = b0 x + b1 x1 + b0 x2 - a1 y1 - a2 y2.
  double b0_, b1_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace host
