#pragma once
#include <cstdint>

#include "shell/keyboard_input.h"

namespace bobblekin {

// The four screens, each entered from its beginning by keys 1 to 4.
Step build_mode(std::uint8_t key);
Step program_mode(std::uint8_t key);
Step game_mode(std::uint8_t key);
Step choices_mode(std::uint8_t key);

// A dispatch table whose every key goes to one handler, but 1 to 4, which
// start their screens as they do everywhere.
constexpr DispatchTable screen_table(StepRoutine other) {
  DispatchTable table{};
  table.fill(other);
  table[key_index(Key::Digit1)] = build_mode;
  table[key_index(Key::Digit2)] = program_mode;
  table[key_index(Key::Digit3)] = game_mode;
  table[key_index(Key::Digit4)] = choices_mode;
  return table;
}

}  // namespace bobblekin
