#pragma once
#include <array>
#include <cstdint>

#include "data/image_catalogue.h"
#include "data/message_block.h"
#include "data/title_tune.h"

namespace bobblekin {

// Where the program sits in memory, and what its image holds: the seven-byte
// header, then the built-in data that start-up copies and expands, then the
// stack, then zero-filled room for the data area.
inline constexpr std::uint16_t PROGRAM_SEGMENT = 0x1000;
inline constexpr std::uint16_t IMAGE_LENGTH = 16 * 512;
inline constexpr std::uint8_t IMAGE_HEADER[7] = {0x55, 0xAA, 0x10, 0xEB, 0x02, 0x90, 0x00};
inline constexpr std::uint16_t IMAGE_MESSAGE_BLOCK = 0x0010;
inline constexpr std::uint16_t IMAGE_PICTURES = IMAGE_MESSAGE_BLOCK + MESSAGE_BLOCK_SIZE;
inline constexpr std::uint16_t IMAGE_TITLE_TUNE = IMAGE_PICTURES + IMAGE_SOURCE_SIZE;
inline constexpr std::uint16_t IMAGE_DATA_END = IMAGE_TITLE_TUNE + TITLE_TUNE_SIZE;
// The timer interrupt's routine, behind the data.
inline constexpr std::uint16_t IMAGE_TIMER_TICK = IMAGE_DATA_END;

// The title tune as it lies in the image: its references count from the
// start of the program's segment.
inline constexpr std::array<std::uint8_t, TITLE_TUNE_SIZE> TITLE_TUNE = build_title_tune(IMAGE_TITLE_TUNE);
inline constexpr std::uint16_t STACK_SIZE = 256;
inline constexpr std::uint16_t INITIAL_STACK_POINTER = IMAGE_LENGTH + STACK_SIZE;
static_assert(IMAGE_DATA_END <= IMAGE_LENGTH, "the built-in data fits the image");

}  // namespace bobblekin
