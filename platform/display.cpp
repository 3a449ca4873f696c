/*
 * Models the video adapter's ports and turns video memory into a frame of 32-bit pixels. Writes to
 * the colour adapter's mode and colour registers are remembered, and render() picks text or
 * graphics from them each time. Rendering changes nothing in the display itself, while generation_
 * goes up at power-on and with each register write taken in, even of an unchanged value.
 */
#include "platform/display.h"

#include "platform/font8x8.h"

namespace platform {

void Display::power_on(Adapter adapter) {
  adapter_ = adapter;
  mode_ = 0x29;
  colour_select_ = 0;
  ++generation_;
}

bool Display::owns(std::uint16_t port) const {
  if (adapter_ == Adapter::cga) return port >= 0x3D0 && port <= 0x3DF;
  return port >= 0x3B0 && port <= 0x3BF;
}

void Display::write(std::uint16_t port, std::uint8_t value) {
  // The monochrome adapter owns its ports but takes no settings from them, so its picture is
  // always 80-column text.
  if (adapter_ != Adapter::cga) return;
  if (port == 0x3D8) mode_ = value;
  else if (port == 0x3D9) colour_select_ = value;
  else return;
  ++generation_;
}

std::uint8_t Display::read(std::uint16_t port, std::uint64_t now) const {
  if (adapter_ == Adapter::cga && port == 0x3DA) {
    // Status: bit 3 vertical retrace, about 1.2 ms of every 16.7 ms frame.
    const std::uint64_t in_frame = now % 19912;
    // The retrace comes at the start of each frame, counted from cycle 0: 1434 / 1,193,182 s is
    // about 1.2 ms. Bit 0 is set along with bit 3.
    return static_cast<std::uint8_t>(in_frame < 1434 ? 0x09 : 0x00);
  }
  return 0xFF;
}

// The pixel must be 0 to 3, as the tables have no entry for 0 and are indexed by pixel - 1. With
// 0x30 selected, pixel 2 is 5 | 8 = 13, while pixel 0 takes the low four bits, here 0.
std::uint8_t Display::rgbi_of(std::uint8_t pixel) const {
  if (pixel == 0) return colour_select_ & 0x0F;
  const bool palette1 = colour_select_ & 0x20;
  const bool bright = colour_select_ & 0x10;
  // Palette 0: green, red, brown. Palette 1: cyan, magenta, light grey.
  static constexpr std::uint8_t PALETTE0[3] = {2, 4, 6};
  static constexpr std::uint8_t PALETTE1[3] = {3, 5, 7};
  const std::uint8_t base = (palette1 ? PALETTE1 : PALETTE0)[pixel - 1];
  return static_cast<std::uint8_t>(base | (bright ? 8 : 0));
}

void Display::render(const Memory& memory, Frame& frame) const {
  if (adapter_ == Adapter::mda) {
    render_text(memory, frame, MDA_BASE, 80);
  } else if (graphics()) {
    render_graphics(memory, frame);
  } else {
    render_text(memory, frame, Memory::CGA_BASE, (mode_ & 0x01) ? 80 : 40);
  }
}

void Display::render_graphics(const Memory& memory, Frame& frame) const {
  frame.width = 320;
  frame.height = 200;
  frame.pixels.resize(320 * 200);
  std::uint32_t colours[4];
  for (std::uint8_t p = 0; p < 4; ++p) colours[p] = RGBI_COLOURS[rgbi_of(p)];
  const std::byte* video = memory.video_buffer();
  for (int y = 0; y < 200; ++y) {
    const std::byte* line = video + 0x2000 * (y % 2) + 80 * (y / 2);
    std::uint32_t* out = frame.pixels.data() + y * 320;
    for (int b = 0; b < 80; ++b) {
      const auto v = static_cast<unsigned>(line[b]);
      // The leftmost pixel is in the top two bits: byte 0x1B gives pixels 0, 1, 2, 3.
      for (int p = 0; p < 4; ++p) *out++ = colours[(v >> (6 - 2 * p)) & 3];
    }
  }
}

void Display::render_text(const Memory& memory, Frame& frame, std::uint32_t base, int columns) const {
  frame.width = columns * 8;
  frame.height = 25 * 8;
  frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 0);
  const bool mono = adapter_ == Adapter::mda;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < columns; ++col) {
      const std::uint32_t cell = base + 2u * static_cast<std::uint32_t>(row * columns + col);
      const std::uint8_t ch = memory.read8(cell);
      const std::uint8_t attr = memory.read8(cell + 1);
      std::uint32_t fg, bg;
      if (mono) {  // green-white phosphor: normal, bright, or reverse video
        // The mask leaves out bits 3 and 7, so 78h counts as reverse too. An attribute such as 00h
        // has no foreground bits and shows black on black.
        const bool reverse = (attr & 0x77) == 0x70;
        const std::uint32_t on = (attr & 0x08) ? 0xE8FFE8 : 0xA8C8A8;
        fg = reverse ? 0x000000 : ((attr & 0x07) ? on : 0x000000);
        bg = reverse ? 0xA8C8A8 : 0x000000;
      } else {
        fg = RGBI_COLOURS[attr & 0x0F];
        // Three bits only: bit 7 of the attribute has no effect on the background.
        bg = RGBI_COLOURS[(attr >> 4) & 0x07];
      }
      const auto& glyph = FONT_8X8[ch];
      for (int y = 0; y < 8; ++y) {
        std::uint32_t* out = frame.pixels.data() + (row * 8 + y) * frame.width + col * 8;
        for (int x = 0; x < 8; ++x) out[x] = (glyph[y] >> (7 - x)) & 1 ? fg : bg;
      }
    }
  }
}

}  // namespace platform
