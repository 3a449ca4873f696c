#include "shell/keyboard_input.h"

#include <cstddef>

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
  // The machine runs the passes itself (each: the buffer flushed, a change of
  // the tick count awaited and kept in last_tick, a key looked for), so that
  // a front end can see through the whole wait while nothing else happens.
  const auto last_tick = static_cast<std::uint16_t>(offsetof(DataArea, last_tick));
  if (!pc().idle_ticks_for_key(data_segment(), last_tick, count)) return std::nullopt;
  return bios_read_key();
}

}  // namespace bobblekin
