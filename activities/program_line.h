#pragma once
#include <cstdint>

namespace bobblekin {

inline constexpr std::uint16_t PROGRAM_LINE_POSITION = 0x0400;  // row 4, column 0

// Empties the ProgramLine: row 4, thirty "_" and the "$". Prints nothing.
void reset_program_line();

}  // namespace bobblekin
