#pragma once
#include <array>
#include <cstdint>

namespace bobblekin {

// A PitchByte is a note in its high nibble (1 to 12, C to B; 0 a rest) and an
// octave in its low nibble. The expressions' tones and the tune's speaker
// voice find its 8253 divisor the same way, from one table.

// 8253 divisors of the octave C1 to B1 (A1 = 55 Hz); entry 0 is a rest.
inline constexpr std::array<std::uint16_t, 13> TONE_DIVISORS = {
    0, 36485, 34437, 32504, 30680, 28958, 27333, 25799, 24351, 22984, 21694, 20477, 19327};

// A table divisor shifted right by `count` places (taken on 8 bits, as the
// octave arithmetic leaves it), rounded up by the last bit shifted out. A
// count of 16 or more shifts every bit out, as the 8088 does with a count in
// CL.
constexpr std::uint16_t shift_rounded(std::uint16_t value, std::uint8_t count) {
  if (count == 0) return value;
  if (count >= 16) return 0;
  return static_cast<std::uint16_t>((value >> count) + ((value >> (count - 1)) & 1));
}

// The divisor of a PitchByte: the table's note shifted down by (octave - 4),
// rounded by the last bit shifted out; 0 for a rest or an octave below 4.
constexpr std::uint16_t tone_divisor(std::uint8_t pitch) {
  const int note = pitch >> 4;
  return shift_rounded(note <= 12 ? TONE_DIVISORS[note] : 0, static_cast<std::uint8_t>((pitch & 0x0F) - 4));
}

}  // namespace bobblekin
