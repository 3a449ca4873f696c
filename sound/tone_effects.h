#pragma once
#include <array>
#include <cstdint>

namespace bobblekin {

// 8253 divisors of the octave C1 to B1 (A1 = 55 Hz); entry 0 is a rest.
inline constexpr std::array<std::uint16_t, 13> TONE_DIVISORS = {
    0, 36485, 34437, 32504, 30680, 28958, 27333, 25799, 24351, 22984, 21694, 20477, 19327};
inline constexpr int TONE_UNITS = 24;

// The divisor of a PitchByte: the table's note shifted down by (octave - 4),
// rounded by the last bit shifted out; 0 for a rest or an octave below 4.
constexpr std::uint16_t tone_divisor(std::uint8_t pitch) {
  const std::uint16_t d = TONE_DIVISORS[pitch >> 4 <= 12 ? pitch >> 4 : 0];
  const auto shift = static_cast<std::uint8_t>((pitch & 0x0F) - 4);
  if (shift == 0) return d;
  if (shift >= 16) return 0;  // the 8088 takes the whole count and shifts every bit out
  return static_cast<std::uint16_t>((d >> shift) + ((d >> (shift - 1)) & 1));
}

void speaker_on(std::uint16_t divisor);
void speaker_off();
void delay_unit();
// Sounds a ToneCode's pitch for 24 delay units, then silences the speaker.
void play_tone(std::uint16_t tone);

}  // namespace bobblekin
