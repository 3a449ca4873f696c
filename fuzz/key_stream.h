#pragma once
// How bytes become a session: which machine, then keys and the time before
// each. Shared by the key fuzzer (bytes from libFuzzer) and the soak (bytes
// from a random generator), so both reach the program the same ways.
#include <cstdint>
#include <optional>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace fuzz {

struct SessionStart {
  platform::MachineConfig config;
  bool with_sound = false;
};

// From two bytes: the machine (PC or PCjr, now and then the monochrome
// adapter the program refuses), whether sound is rendered, and the timer's
// phase at power-on, which seeds the game's letters.
SessionStart decode_start(std::uint8_t flags, std::uint8_t phase);

// A press and how long after it the next one comes. A record may press
// nothing (a scan code the keyboard has no character for).
struct TimedKey {
  std::optional<platform::KeyPress> key;
  std::uint64_t gap_cycles = 0;
};

// One record of three bytes: key, modifier, gap. Mostly a key the program
// reads (the action letters, Y and N, 1 to 4, Space, Enter, Esc, the
// arrows); sometimes any key of the PC keyboard under any shift state, and
// sometimes any character and scan code at all.
TimedKey decode_record(std::uint8_t key, std::uint8_t modifier, std::uint8_t gap);

}  // namespace fuzz
