#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace platform {

enum class Adapter { cga, mda };

// The 16 colours of the colour adapter's RGBI output, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> RGBI_COLOURS = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A picture of the screen as a person sees it, one 0xRRGGBB value a pixel.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The display adapter's registers and how its memory turns into a picture.
// With the colour adapter: mode register 3D8h and colour select register 3D9h.
// With the monochrome adapter: an 80 x 25 text screen at B000:0000.
class Display {
 public:
  void power_on(Adapter adapter);
  Adapter adapter() const { return adapter_; }

  void write(std::uint16_t port, std::uint8_t value);
  std::uint8_t read(std::uint16_t port, std::uint64_t now) const;
  bool owns(std::uint16_t port) const;

  std::uint8_t mode_register() const { return mode_; }
  std::uint8_t colour_select() const { return colour_select_; }
  bool graphics() const { return adapter_ == Adapter::cga && (mode_ & 0x02); }

  // The colour number (0..3) a graphics pixel shows, mapped to RGBI 0..15.
  std::uint8_t rgbi_of(std::uint8_t pixel) const;

  // Counts every change of what the registers make visible, so a front end
  // can tell when to redraw without comparing memory.
  std::uint32_t register_generation() const { return generation_; }

  void render(const Memory& memory, Frame& frame) const;

  // The memory the picture is made from: the colour adapter's 16 KiB, or the
  // monochrome adapter's 80 x 25 cells.
  struct ShownMemory {
    std::uint32_t base;
    std::uint32_t size;
  };
  ShownMemory shown_memory() const {
    if (adapter_ == Adapter::mda) return {MDA_BASE, 80 * 25 * 2};
    return {Memory::CGA_BASE, Memory::CGA_SIZE};
  }
  static constexpr std::uint32_t MDA_BASE = 0xB0000;

  bool operator==(const Display&) const = default;

 private:
  void render_graphics(const Memory& memory, Frame& frame) const;
  void render_text(const Memory& memory, Frame& frame, std::uint32_t base, int columns) const;

  Adapter adapter_ = Adapter::cga;
  std::uint8_t mode_ = 0x29;           // 80 x 25 text, video on, blink
  std::uint8_t colour_select_ = 0x00;
  std::uint32_t generation_ = 0;
};

}  // namespace platform
