/*
 * Turns BIOS keystrokes into steps of the program's flow, and offers a wait limited by timer
 * ticks. A Step returned by the dispatcher is run by run_screens, whose loop replaces it with the
 * one its routine returns.
 */
#include "shell/keyboard_input.h"

#include "platform/bios_data_area.h"
#include "shell/bios_calls.h"
#include "shell/pc.h"

namespace bobblekin {

Step read_key_dispatch(const DispatchTable& table) {
  for (;;) {
    std::uint8_t key = static_cast<std::uint8_t>(bios_read_key());
    if (key >= 0x61) key = static_cast<std::uint8_t>(key - 0x20);
    for (int index = 0;; ++index) {
      // Tested before the match, so that a key with character 0, such as a function key, cannot
      // select index 16, past the end of the dispatch table.
      if (KEY_TABLE[index] == 0x00) break;  // not a key of the table: dropped
      if (KEY_TABLE[index] == key) return {table[index], key};
    }
  }
}

void run_screens(Step first) {
  for (Step step = first;;) step = step.run(step.key);
}

void flush_keyboard() {
  platform::Memory& mem = pc().memory();
  // A keyboard interrupt between the two writes could find head and tail out of step.
  pc().cli();
  mem.write16(platform::bda::SEGMENT, platform::bda::KEYBOARD_HEAD, platform::bda::KEYBOARD_BUFFER);
  mem.write16(platform::bda::SEGMENT, platform::bda::KEYBOARD_TAIL, platform::bda::KEYBOARD_BUFFER);
  pc().sti();
}

std::optional<std::uint16_t> wait_key_timed(std::uint16_t count) {
  platform::Memory& mem = pc().memory();
  for (std::uint16_t pass = 0; pass < count; ++pass) {
    // Drops keys from before this pass; the first pass may end at once if last_tick is already out
    // of date.
    flush_keyboard();
    while (mem.read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT) == data().last_tick) pc().idle();
    data().last_tick = mem.read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT);
    if (bios_key_waiting()) return bios_read_key();
  }
  return std::nullopt;
}

}  // namespace bobblekin
