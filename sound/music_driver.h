#pragma once
#include <array>
#include <cstdint>

namespace platform {
class Machine;
struct Registers;
}  // namespace platform

namespace bobblekin {

// 8253 divisors of C1 to B1, for the speaker voice (the same as the tones').
inline constexpr std::array<std::uint16_t, 13> MUSIC_SPEAKER_DIVISORS = {
    0, 36485, 34437, 32504, 30680, 28958, 27333, 25799, 24351, 22984, 21694, 20477, 19327};
// Sound-generator divisors of the same notes four octaves lower: 3,579,545 Hz
// over twice the C1..B1 frequency, so that one PitchByte sounds the same
// pitch on the chip as on the speaker once shifted by its whole octave.
inline constexpr std::array<std::uint16_t, 13> MUSIC_CHIP_DIVISORS = {
    0, 54728, 51656, 48757, 46020, 43438, 41000, 38698, 36526, 34476, 32541, 30715, 28991};
inline constexpr int TICKS_PER_UNIT = 8;

// The word at 0000:03FEh, the segment half of vector FFh: the data area's
// segment, for the interrupt routine that has no other way to find it.
inline constexpr std::uint16_t DATA_SEGMENT_WORD = 0x03FE;
inline constexpr std::uint8_t ALL_VOICES = 0x0F;

// A table divisor shifted right by `count` places (taken on 8 bits, as the
// octave arithmetic leaves it), rounded up by the last bit shifted out. A
// count of 16 or more shifts every bit out, as the 8088 does with a count in
// CL.
constexpr std::uint16_t shift_rounded(std::uint16_t value, std::uint8_t count) {
  if (count == 0) return value;
  if (count >= 16) return 0;
  return static_cast<std::uint16_t>((value >> count) + ((value >> (count - 1)) & 1));
}

constexpr std::uint16_t music_speaker_divisor(std::uint8_t pitch) {
  const int note = pitch >> 4;
  return shift_rounded(note <= 12 ? MUSIC_SPEAKER_DIVISORS[note] : 0, static_cast<std::uint8_t>((pitch & 0x0F) - 4));
}
constexpr std::uint16_t music_chip_divisor(std::uint8_t pitch) {
  const int note = pitch >> 4;
  return shift_rounded(note <= 12 ? MUSIC_CHIP_DIVISORS[note] : 0, static_cast<std::uint8_t>(pitch & 0x0F));
}

// Resets the player, keeps a copy of the vector table (the previous timer
// handler is called from it) and hooks the timer interrupt.
void install_music();

// The timer interrupt's service routine: keeps the BIOS's time, keeps the
// timer at the tune's rate, takes the foreground's requests and plays one
// tick of every voice.
void timer_tick(platform::Machine& machine, platform::Registers& regs);

}  // namespace bobblekin
