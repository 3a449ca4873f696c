#include "fuzz/key_stream.h"

#include <array>

#include "host/input/pc_keyboard.h"
#include "platform/clock.h"

namespace fuzz {

namespace {

// What the screens dispatch on, by name as a script writes them.
constexpr std::array<const char*, 20> PROGRAM_KEYS = {
    "w", "c", "s", "f", "t", "e", "-", "y", "n", "1",
    "2", "3", "4", "space", "enter", "esc", "up", "down", "left", "right"};

constexpr std::uint64_t MS = platform::TIMER_HZ / 1000;

// Typing speed, then long enough for an animation or a game turn to finish,
// then idling on a screen: a minute at most, so an input stays short.
std::uint64_t gap_cycles(std::uint8_t gap) {
  if (gap < 0x80) return gap * 8 * MS;
  if (gap < 0xC0) return (gap - 0x80u) * 250 * MS;
  return (gap - 0xC0u) * 1000 * MS;
}

}  // namespace

SessionStart decode_start(std::uint8_t flags, std::uint8_t phase) {
  SessionStart start;
  start.config.machine_id = (flags & 1) ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
  start.config.adapter = ((flags >> 3) & 7) == 7 ? platform::Adapter::mda : platform::Adapter::cga;
  start.config.timer_phase = static_cast<std::uint16_t>(phase * 257u);
  // Rendering sound costs far more than running the machine: one input in
  // four, so that the rest explore the screens quickly.
  start.with_sound = (flags & 6) == 6;
  return start;
}

TimedKey decode_record(std::uint8_t key, std::uint8_t modifier, std::uint8_t gap) {
  TimedKey timed;
  if (key < 0xE0) {
    const char* name = PROGRAM_KEYS[key % PROGRAM_KEYS.size()];
    timed.key = host::key_for_name(name);
    // Letters come in either case: the program folds them.
    if (timed.key && (modifier & 1) && timed.key->character >= 'a' && timed.key->character <= 'z')
      timed.key->character = static_cast<std::uint8_t>(timed.key->character - 0x20);
    timed.gap_cycles = gap_cycles(gap);
  } else if (key < 0xF0) {
    const host::Modifiers shifts{(key & 1) != 0, (key & 2) != 0, (key & 4) != 0};
    timed.key = host::pc_key(static_cast<std::uint8_t>(modifier % 0x54), shifts);
    timed.gap_cycles = gap_cycles(gap);
  } else {
    // Any pair at all, as a keyboard with another layout, or the keypad
    // with Alt, might deliver; the gap byte is its scan code.
    timed.key = platform::KeyPress{modifier, gap};
    timed.gap_cycles = (key & 0x0F) * 8 * MS;
  }
  return timed;
}

}  // namespace fuzz
