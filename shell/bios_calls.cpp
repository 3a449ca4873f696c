/*
 * Wraps BIOS interrupts as plain functions: each packs its arguments into registers, and call
 * raises the interrupt and hands back the registers as the service left them.
 */
#include "shell/bios_calls.h"

#include "shell/pc.h"

namespace bobblekin {

namespace {
platform::Registers call(std::uint8_t vector, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
  platform::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.dx = dx;
  pc().interrupt(vector, regs);
  return regs;
}
}  // namespace

void bios_set_video_mode(std::uint8_t mode) { call(0x10, mode); }
void bios_set_cursor(std::uint16_t position) { call(0x10, 0x0200, 0x0000, position); }
void bios_set_colour(std::uint8_t which, std::uint8_t value) {
  call(0x10, 0x0B00, static_cast<std::uint16_t>(which << 8 | value));
}
void bios_teletype(std::uint8_t character) { call(0x10, static_cast<std::uint16_t>(0x0E00 | character), 0x0003); }
std::uint16_t bios_read_key() { return call(0x16, 0x0000).ax; }
// The service sets the zero flag when no key waits, and leaves a waiting key in the buffer.
bool bios_key_waiting() { return !call(0x16, 0x0100).zero_flag; }

}  // namespace bobblekin
