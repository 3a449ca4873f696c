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
  table[4] = build_mode;
  table[5] = program_mode;
  table[6] = game_mode;
  table[7] = choices_mode;
  return table;
}

}  // namespace bobblekin
