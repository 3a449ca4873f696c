#pragma once
#include <cstdint>

namespace bobblekin {

// A byte offset into the colour adapter's 16,384-byte video buffer.
using ScreenOffset = std::uint16_t;
inline constexpr std::uint16_t VIDEO_SEGMENT = 0xB800;
inline constexpr std::uint16_t VIDEO_BUFFER_SIZE = 0x4000;

// ColourPatterns: one 2-bit colour in all four pixels of a byte.
inline constexpr std::uint8_t COLOUR_0 = 0x00, COLOUR_1 = 0x55, COLOUR_2 = 0xAA, COLOUR_3 = 0xFF;

std::uint8_t video_read(ScreenOffset offset);
void video_write(ScreenOffset offset, std::uint8_t value);

// The offset of line y's first byte: even lines in the first bank, odd in the second.
constexpr ScreenOffset line_offset(int y) { return static_cast<ScreenOffset>(0x2000 * (y % 2) + 80 * (y / 2)); }

// The same byte column one line lower.
constexpr ScreenOffset next_scan_line(ScreenOffset offset) {
  auto next = static_cast<std::uint16_t>(offset + 0xE050);
  if (next & 0x8000) next = static_cast<std::uint16_t>(next + 0x3FB0);
  return next;
}

constexpr std::uint8_t reverse_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

// The next colour of the cycle 1, 2, 3, 1: add 0x55 and fold the carry back in.
constexpr std::uint8_t next_colour(std::uint8_t pattern) {
  const unsigned sum = pattern + 0x55u;
  return static_cast<std::uint8_t>(sum + (sum >> 8));
}

void clear_screen();
void clear_rect(ScreenOffset top_left, int rows, int bytes_per_row);

}  // namespace bobblekin
