#pragma once
#include <array>
#include <cstdint>

namespace bobblekin {

// One quarter of the head's outline, the top left; the other three quarters
// are this one mirrored left to right and top to bottom.
struct HeadOutlineEntry {
  std::uint8_t row;            // lines below the head's top line 64
  std::uint8_t column_offset;  // byte columns right of column 50
  std::uint8_t pattern;        // the left-hand byte; its mirror is its bit reversal
};

inline constexpr std::array<HeadOutlineEntry, 45> HEAD_OUTLINE = {{
    {0, 10, 0xFF}, {0, 9, 0xFF},  {0, 8, 0xFF},  {0, 7, 0xFF},  {0, 6, 0x0F},  {1, 6, 0xF0},  {1, 5, 0x0F},
    {2, 5, 0xF0},  {3, 4, 0x03},  {4, 4, 0xFC},  {5, 3, 0x03},  {6, 3, 0x0C},  {7, 3, 0x30},  {8, 3, 0xC0},
    {8, 2, 0x03},  {9, 2, 0x0C},  {10, 2, 0x30}, {11, 2, 0xC0}, {12, 2, 0xC0}, {13, 1, 0x03}, {14, 1, 0x0C},
    {15, 1, 0x30}, {16, 1, 0xC0}, {17, 1, 0xC0}, {18, 1, 0xC0}, {19, 0, 0x03}, {20, 0, 0x0C}, {20, 0, 0x0C},
    {21, 0, 0x0C}, {22, 0, 0x30}, {23, 0, 0x30}, {24, 0, 0x30}, {25, 0, 0x30}, {26, 0, 0xC0}, {27, 0, 0xC0},
    {28, 0, 0xC0}, {29, 0, 0xC0}, {30, 0, 0xC0}, {31, 0, 0xC0}, {32, 0, 0xC0}, {33, 0, 0xC0}, {34, 0, 0xC0},
    {35, 0, 0xC0}, {36, 0, 0xC0}, {37, 0, 0xC0},
}};
inline constexpr std::size_t HEAD_OUTLINE_BYTES = 45 * 3;

}  // namespace bobblekin
