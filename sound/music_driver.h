#pragma once
#include <array>
#include <cstdint>

#include "sound/pitch.h"

namespace platform {
class MachineView;
struct Registers;
}  // namespace platform

namespace bobblekin {

// The speaker voice sounds a PitchByte with tone_divisor, as the tones do.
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

// The chip's divisor of a PitchByte: shifted by the whole octave, rounded as
// the speaker's is.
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
void timer_tick(platform::MachineView& machine, platform::Registers& regs);

}  // namespace bobblekin
