#include "sound/tone_effects.h"

#include "shell/pc.h"

namespace bobblekin {

namespace {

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

// The PCjr counts 2,048 passes where the PC counts 4,608: with its slower
// passes that brings its unit to within 1% of the PC's 16.4 ms, which is what
// the shorter count was chosen for.
void delay_unit() {
  const std::uint16_t passes = data().delay_unit_count;
  pc().spin(passes * pc().busy_loop_pass_cycles());
}

void play_tone(std::uint16_t tone) {
  speaker_on(tone_divisor(static_cast<std::uint8_t>(tone >> 8)));
  for (int unit = 0; unit < TONE_UNITS; ++unit) delay_unit();
  speaker_off();
}

}  // namespace bobblekin
