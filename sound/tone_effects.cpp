#include "sound/tone_effects.h"

#include "shell/pc.h"
#include "shell/start_up.h"

namespace bobblekin {

namespace {

// One pass of the delay loop on the PC: a decrement and a taken branch, 17
// clock cycles. The PCjr counts 2,048 passes where the PC counts 4,608; its
// 8088 waits on the memory it shares with the display, so each pass of the
// same loop costs more there, and 38 cycles brings its unit to within 1% of
// the PC's 16.4 ms, which is what the shorter count was chosen for.
constexpr std::uint64_t PC_PASS_CYCLES = 17;
constexpr std::uint64_t PCJR_PASS_CYCLES = 38;

void read_modify_write_61(std::uint8_t and_mask, std::uint8_t or_mask) {
  pc().cli();
  pc().out(0x61, static_cast<std::uint8_t>((pc().in(0x61) & and_mask) | or_mask));
  pc().sti();
}

}  // namespace

void speaker_on(std::uint16_t divisor) {
  DataArea& d = data();
  if (d.sound_switch != 'Y') return;
  if (divisor == 0) {
    d.speaker_divisor = 0;
    read_modify_write_61(0xFD, 0x00);
    return;
  }
  if (divisor == d.speaker_divisor) return;
  d.speaker_divisor = divisor;
  pc().cli();
  pc().out(0x43, 0xB6);
  pc().out(0x42, static_cast<std::uint8_t>(divisor));
  pc().out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  pc().sti();
  read_modify_write_61(0xFF, 0x03);
}

void speaker_off() {
  read_modify_write_61(0xFD, 0x00);
  data().speaker_divisor = 0;
}

void delay_unit() {
  const std::uint16_t passes = data().delay_unit_count;
  pc().spin(passes * (passes == PCJR_DELAY_UNIT_COUNT ? PCJR_PASS_CYCLES : PC_PASS_CYCLES));
}

void play_tone(std::uint16_t tone) {
  speaker_on(tone_divisor(static_cast<std::uint8_t>(tone >> 8)));
  for (int unit = 0; unit < TONE_UNITS; ++unit) delay_unit();
  speaker_off();
}

}  // namespace bobblekin
