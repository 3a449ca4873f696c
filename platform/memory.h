#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t MEMORY_SIZE = 0x100000;  // 1 MiB real-mode address space

constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (MEMORY_SIZE - 1);
}

// The real-mode address space. The colour adapter's window at B800:0000 is
// present or not (no adapter: reads float high, writes are lost).
class Memory {
 public:
  static constexpr std::uint32_t CGA_BASE = 0xB8000;
  static constexpr std::uint32_t CGA_WINDOW = 0x8000;  // B8000..BFFFF, 16 KiB mirrored twice
  static constexpr std::uint32_t CGA_SIZE = 0x4000;

  void clear() { bytes_.fill(std::byte{0}); }
  void set_colour_adapter(bool present) { colour_adapter_ = present; }

  std::uint8_t read8(std::uint32_t address) const;
  void write8(std::uint32_t address, std::uint8_t value);
  std::uint16_t read16(std::uint32_t address) const;
  void write16(std::uint32_t address, std::uint16_t value);

  std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const { return read8(linear(segment, offset)); }
  void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) { write8(linear(segment, offset), value); }
  std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const;
  void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

  // Direct storage for code that lives in the address space (the program's
  // data area). The caller keeps within the 1 MiB.
  std::byte* storage(std::uint32_t address) { return bytes_.data() + address; }
  const std::byte* storage(std::uint32_t address) const { return bytes_.data() + address; }

  // The colour adapter's 16,384 bytes of display memory.
  const std::byte* video_buffer() const { return storage(CGA_BASE); }

  bool operator==(const Memory&) const = default;

 private:
  static bool in_cga_window(std::uint32_t a) { return a >= CGA_BASE && a < CGA_BASE + CGA_WINDOW; }
  static std::uint32_t cga_home(std::uint32_t a) { return CGA_BASE + ((a - CGA_BASE) & (CGA_SIZE - 1)); }

  alignas(16) std::array<std::byte, MEMORY_SIZE> bytes_{};
  bool colour_adapter_ = true;
};

}  // namespace platform
