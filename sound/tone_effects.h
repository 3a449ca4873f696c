#pragma once
#include <cstdint>

#include "sound/pitch.h"

namespace bobblekin {

inline constexpr int TONE_UNITS = 24;

void speaker_on(std::uint16_t divisor);
void speaker_off();
void delay_unit();
// Sounds a ToneCode's pitch for 24 delay units, then silences the speaker.
void play_tone(std::uint16_t tone);

}  // namespace bobblekin
