#pragma once
#include <cstdint>

#include "data/message_table.h"

namespace platform { class Machine; }

namespace bobblekin {

inline constexpr std::uint16_t TITLE_WAIT_TICKS = 180;
inline constexpr std::uint16_t PC_DELAY_UNIT_COUNT = 0x1200;
inline constexpr std::uint16_t PCJR_DELAY_UNIT_COUNT = 0x0800;
inline constexpr std::uint8_t PC_START_MASK = 0x01;    // the speaker voice
inline constexpr std::uint8_t PCJR_START_MASK = 0x0E;  // the sound generator's three voices

// Start-up's first steps: the data area above the stack, the messages copied
// in, the pictures expanded.
void place_data_area(std::uint16_t stack_segment, std::uint16_t stack_pointer);
// Every variable's value at start, in the order start-up stores them.
void store_starting_values(std::uint16_t seed);

// The program's entry point, with the stack the loader gave it. Never returns.
[[noreturn]] void start_up(std::uint16_t stack_segment, std::uint16_t stack_pointer);

// The title's last notice: printed, left for `ticks` BIOS ticks or until a
// key, then the screen cleared for the screens that follow.
void print_message_wait_clear(Message message, std::uint16_t ticks);

// Puts the program image into the machine's memory, as a loader would.
void load_program_image(platform::Machine& machine);

// The program loaded into a powered-on machine and made ready up to the point
// where start-up would begin to draw: its data area placed, its starting
// values stored from `seed`, the PC's delay unit and the colour graphics
// mode set. Tests and tools start here to call the program's routines one
// at a time, without running its screens.
void prepare_program(platform::Machine& machine, std::uint16_t seed);

// Loads the program into a powered-on machine and runs it until the machine
// is switched off.
void run_program(platform::Machine& machine);

}  // namespace bobblekin
