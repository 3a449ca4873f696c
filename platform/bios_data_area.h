#pragma once
#include <cstdint>

namespace platform {

// Locations in the BIOS data area, segment 0040h.
namespace bda {
inline constexpr std::uint16_t SEGMENT = 0x0040;
inline constexpr std::uint16_t EQUIPMENT = 0x0010;
inline constexpr std::uint16_t MEMORY_KIB = 0x0013;
inline constexpr std::uint16_t SHIFT_FLAGS = 0x0017;
inline constexpr std::uint16_t KEYBOARD_HEAD = 0x001A;
inline constexpr std::uint16_t KEYBOARD_TAIL = 0x001C;
inline constexpr std::uint16_t KEYBOARD_BUFFER = 0x001E;      // 16 words
inline constexpr std::uint16_t KEYBOARD_BUFFER_END = 0x003E;
inline constexpr std::uint16_t VIDEO_MODE = 0x0049;
inline constexpr std::uint16_t VIDEO_COLUMNS = 0x004A;
inline constexpr std::uint16_t CURSOR_POSITIONS = 0x0050;     // 8 words, column low, row high
inline constexpr std::uint16_t ACTIVE_PAGE = 0x0062;
inline constexpr std::uint16_t CRTC_BASE = 0x0063;
inline constexpr std::uint16_t MODE_REGISTER = 0x0065;
inline constexpr std::uint16_t PALETTE_REGISTER = 0x0066;
inline constexpr std::uint16_t TICK_COUNT = 0x006C;          // double word
inline constexpr std::uint16_t MIDNIGHT = 0x0070;
}  // namespace bda

// The firmware's own code segment, where its routines live.
inline constexpr std::uint16_t BIOS_SEGMENT = 0xF000;
inline constexpr std::uint16_t MACHINE_ID_OFFSET = 0xFFFE;

// The self test runs about a second with the timer interrupt on: the tick
// count a program finds at its start.
inline constexpr std::uint16_t POST_TICKS = 18;

// Ticks in a day at the standard rate: the count wraps here.
inline constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;

}  // namespace platform
