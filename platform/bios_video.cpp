/*
 * Provides the INT 10h video service: mode sets, the cursor, colours and teletype output with
 * scrolling. The mode, width, cursor and palette live in the BIOS data area, and the helpers read
 * them back from there on each call, so bios_video_reset() has to run before anything is printed.
 * Characters go straight into video memory, while mode and colour changes also go out to the
 * adapter's ports. Only page 0's cursor is used.
 */
#include <cstring>

#include "platform/bios_data_area.h"
#include "platform/bios_services.h"
#include "platform/font8x8.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr std::uint8_t ROWS = 25;

struct ModeInfo {
  std::uint8_t columns;
  std::uint8_t mode_register;
  bool graphics;
};

// Bits of the mode register on the colour adapter: 01h 80-column text, 02h graphics, 04h colour
// burst off, 08h picture on, 10h 640 dots, 20h blinking. Mode 2 is thus 01h + 04h + 08h + 20h =
// 2Dh, and mode 3 the same without 04h.
ModeInfo mode_info(std::uint8_t mode) {
  switch (mode) {
    case 0: return {40, 0x2C, false};
    case 1: return {40, 0x28, false};
    case 2: return {80, 0x2D, false};
    case 3: return {80, 0x29, false};
    case 4: return {40, 0x2A, true};
    case 5: return {40, 0x2E, true};
    case 6: return {80, 0x1E, true};
    default: return {80, 0x29, false};  // 7: the monochrome adapter's text
  }
}

std::uint8_t current_mode(const Memory& mem) { return mem.read8(bda::SEGMENT, bda::VIDEO_MODE); }
std::uint8_t columns(const Memory& mem) { return mem.read8(bda::SEGMENT, bda::VIDEO_COLUMNS); }
bool graphics_mode(const Memory& mem) { const auto m = current_mode(mem); return m >= 4 && m <= 6; }
std::uint32_t text_base(const Memory& mem) { return current_mode(mem) == 7 ? 0xB0000 : Memory::CGA_BASE; }

std::uint16_t cursor(const Memory& mem) { return mem.read16(bda::SEGMENT, bda::CURSOR_POSITIONS); }
void set_cursor(Memory& mem, std::uint8_t row, std::uint8_t column) {
  mem.write16(bda::SEGMENT, bda::CURSOR_POSITIONS, static_cast<std::uint16_t>(row << 8 | column));
}

// Graphics modes: a character fills its 8 x 8 cell, glyph pixels in the
// colour, every other pixel of the cell colour 0.
void draw_glyph_4colour(Memory& mem, std::uint8_t row, std::uint8_t column, std::uint8_t ch, std::uint8_t colour) {
  const auto& glyph = FONT_8X8[ch];
  const std::uint8_t c = colour & 3;
  for (int y = 0; y < 8; ++y) {
    const int line = row * 8 + y;
    const std::uint32_t at = Memory::CGA_BASE + 0x2000u * (line % 2) + 80u * (line / 2) + 2u * column;
    // Each glyph bit widens to two bits, the leftmost pixel on top: glyph row 0xC0 in colour 2
    // gives 0xA000. The high byte is written first, because the left half of the cell has the
    // lower address.
    std::uint16_t wide = 0;
    for (int x = 0; x < 8; ++x)
      if ((glyph[y] >> (7 - x)) & 1) wide = static_cast<std::uint16_t>(wide | c << (14 - 2 * x));
    mem.write8(at, static_cast<std::uint8_t>(wide >> 8));
    mem.write8(at + 1, static_cast<std::uint8_t>(wide));
  }
}

void scroll_up(Memory& mem) {
  if (graphics_mode(mem)) {
    for (int line = 0; line < 200; ++line) {
      const std::uint32_t to = Memory::CGA_BASE + 0x2000u * (line % 2) + 80u * (line / 2);
      const int from_line = line + 8;
      for (std::uint32_t b = 0; b < 80; ++b) {
        std::uint8_t v = 0;
        if (from_line < 200) v = mem.read8(Memory::CGA_BASE + 0x2000u * (from_line % 2) + 80u * (from_line / 2) + b);
        mem.write8(to + b, v);
      }
    }
    return;
  }
  const std::uint32_t base = text_base(mem);
  const std::uint32_t cols = columns(mem);
  const std::uint16_t c = cursor(mem);
  // The new bottom row takes the attribute of the cell under the cursor, which has to be read
  // before the copy below moves the cells.
  const std::uint8_t blank_attr = mem.read8(base + 2u * ((c >> 8) * cols + (c & 0xFF)) + 1);
  // Ascending order matters, as source and target overlap: cell i takes cell i + cols, which has
  // not been written yet.
  for (std::uint32_t i = 0; i < cols * (ROWS - 1u); ++i) mem.write16(base + 2 * i, mem.read16(base + 2 * (i + cols)));
  for (std::uint32_t i = cols * (ROWS - 1u); i < cols * ROWS; ++i)
    mem.write16(base + 2 * i, static_cast<std::uint16_t>(blank_attr << 8 | 0x20));
}

// Only the row moves and the column is kept, so a new line needs a carriage return too. On the
// last row the cursor stays and the screen moves instead.
void line_feed(Memory& mem) {
  const std::uint16_t c = cursor(mem);
  const std::uint8_t row = static_cast<std::uint8_t>(c >> 8);
  if (row + 1 < ROWS) set_cursor(mem, static_cast<std::uint8_t>(row + 1), static_cast<std::uint8_t>(c));
  else scroll_up(mem);
}

// The bell: about half a second of 896 Hz on the speaker, timed by a busy loop.
void bell(Machine& machine) {
  // Command B6h sets timer channel 2 to a square wave, its divisor sent low byte first: 0x0533 is
  // 1331, and 1,193,182 / 1331 is about 896 Hz.
  machine.out(0x43, 0xB6);
  machine.out(0x42, 0x33);
  machine.out(0x42, 0x05);
  // Bits 0 and 1 of port 61h gate the timer and connect the speaker; putting the old value back
  // ends the tone and keeps the other bits.
  const std::uint8_t saved = machine.in(0x61);
  machine.out(0x61, static_cast<std::uint8_t>(saved | 0x03));
  machine.spin(4 * TIMER_HZ / 2);
  machine.out(0x61, saved);
}

// Bell, backspace, line feed and carriage return act without drawing. Backspace stops at column 0
// and erases nothing. The colour counts in graphics modes only.
void teletype(Machine& machine, std::uint8_t ch, std::uint8_t colour) {
  Memory& mem = machine.memory();
  const std::uint16_t c = cursor(mem);
  const std::uint8_t row = static_cast<std::uint8_t>(c >> 8);
  const std::uint8_t column = static_cast<std::uint8_t>(c);
  switch (ch) {
    case 0x07: bell(machine); return;
    case 0x08: if (column > 0) set_cursor(mem, row, static_cast<std::uint8_t>(column - 1)); return;
    case 0x0A: line_feed(mem); return;
    case 0x0D: set_cursor(mem, row, 0); return;
    default: break;
  }
  if (graphics_mode(mem)) {
    draw_glyph_4colour(mem, row, column, ch, colour);
  } else {
    mem.write8(text_base(mem) + 2u * (row * columns(mem) + column), ch);  // the cell keeps its attribute
  }
  if (column + 1 < columns(mem)) {
    set_cursor(mem, row, static_cast<std::uint8_t>(column + 1));
  } else {
    // The column goes to 0 first, because line_feed() reads the cursor back from memory: after
    // column 79 of row 24 the screen scrolls and the cursor ends at row 24, column 0.
    set_cursor(mem, row, 0);
    line_feed(mem);
  }
}

void set_colour(Machine& machine, std::uint8_t which, std::uint8_t value) {
  Memory& mem = machine.memory();
  // Port 3D9h cannot be read back, so the copy in memory supplies the bits that stay. With 0x30
  // there, selecting palette 0 leaves 0x10: the background and brightness are kept.
  std::uint8_t palette = mem.read8(bda::SEGMENT, bda::PALETTE_REGISTER);
  if (which == 0) palette = static_cast<std::uint8_t>((palette & 0x20) | (value & 0x1F));
  else palette = static_cast<std::uint8_t>((palette & 0xDF) | ((value & 1) ? 0x20 : 0));
  mem.write8(bda::SEGMENT, bda::PALETTE_REGISTER, palette);
  machine.out(0x3D9, palette);
}

}  // namespace

void bios_video_reset(Machine& machine, std::uint8_t mode) {
  Memory& mem = machine.memory();
  const ModeInfo info = mode_info(mode);
  mem.write8(bda::SEGMENT, bda::VIDEO_MODE, mode);
  mem.write16(bda::SEGMENT, bda::VIDEO_COLUMNS, info.columns);
  for (int page = 0; page < 8; ++page) mem.write16(bda::SEGMENT, static_cast<std::uint16_t>(bda::CURSOR_POSITIONS + 2 * page), 0);
  mem.write8(bda::SEGMENT, bda::ACTIVE_PAGE, 0);
  if (mode == 7) {
    mem.write16(bda::SEGMENT, bda::CRTC_BASE, 0x3B4);
    // Word 0x0720 is a space (20h) in the low byte and the normal attribute 07h in the high byte.
    for (std::uint32_t i = 0; i < 80 * ROWS; ++i) mem.write16(0xB0000 + 2 * i, 0x0720);
    machine.out(0x3B8, 0x29);
    return;
  }
  mem.write16(bda::SEGMENT, bda::CRTC_BASE, 0x3D4);
  const std::uint8_t palette = info.graphics ? 0x30 : 0x00;  // graphics: palette 1, bright colours
  mem.write8(bda::SEGMENT, bda::MODE_REGISTER, info.mode_register);
  mem.write8(bda::SEGMENT, bda::PALETTE_REGISTER, palette);
  for (std::uint32_t i = 0; i < Memory::CGA_SIZE; i += 2)
    mem.write16(Memory::CGA_BASE + i, info.graphics ? 0x0000 : 0x0720);
  machine.out(0x3D8, info.mode_register);
  machine.out(0x3D9, palette);
}

void bios_video_service(Machine& machine, Registers& regs) {
  Memory& mem = machine.memory();
  machine.sti();
  switch (regs.ah()) {
    case 0x00:
      // A mode the adapter cannot show is ignored, and the current screen stays as it is.
      if (machine.config().adapter == Adapter::cga && regs.al() <= 6) bios_video_reset(machine, regs.al());
      else if (machine.config().adapter == Adapter::mda && regs.al() == 7) bios_video_reset(machine, 7);
      break;
    case 0x02:
      if (regs.bh() == 0) set_cursor(mem, regs.dh(), regs.dl());
      break;
    case 0x03:
      regs.dx = cursor(mem);
      regs.cx = 0x0607;
      break;
    case 0x0B:
      if (machine.config().adapter == Adapter::cga) set_colour(machine, regs.bh(), regs.bl());
      break;
    case 0x0E:
      teletype(machine, regs.al(), regs.bl());
      break;
    case 0x0F:
      // Clearing BH reports page 0 as the active one; BL is kept.
      regs.set_ax(columns(mem), current_mode(mem));
      regs.bx = static_cast<std::uint16_t>(regs.bx & 0x00FF);
      break;
    default:
      break;
  }
}

}  // namespace platform
