/*
 * Builds word accesses from single bytes, each of which goes through the 1 MiB wrap and the
 * folding of the display window, so the mirrored addresses share one stored copy.
 */
#include "platform/memory.h"

namespace platform {

std::uint8_t Memory::read8(std::uint32_t address) const {
  address &= MEMORY_SIZE - 1;
  if (in_cga_window(address)) {
    if (!colour_adapter_) return 0xFF;  // nothing drives the bus
    // BC000h lies 4000h into the window and folds back to B8000h; BFFFFh becomes BBFFFh.
    address = cga_home(address);
  }
  return static_cast<std::uint8_t>(bytes_[address]);
}

void Memory::write8(std::uint32_t address, std::uint8_t value) {
  address &= MEMORY_SIZE - 1;
  if (in_cga_window(address)) {
    if (!colour_adapter_) return;
    address = cga_home(address);
  }
  bytes_[address] = static_cast<std::byte>(value);
}

std::uint16_t Memory::read16(std::uint32_t address) const {
  // Each byte is wrapped by itself: a word at FFFFFh takes its high byte from address 0.
  return static_cast<std::uint16_t>(read8(address) | read8(address + 1) << 8);
}

void Memory::write16(std::uint32_t address, std::uint16_t value) {
  write8(address, static_cast<std::uint8_t>(value));
  write8(address + 1, static_cast<std::uint8_t>(value >> 8));
}

// Within a segment a word wraps at offset FFFFh, as on the 8088.
std::uint16_t Memory::read16(std::uint16_t segment, std::uint16_t offset) const {
  return static_cast<std::uint16_t>(read8(segment, offset) |
                                    read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void Memory::write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write8(segment, offset, static_cast<std::uint8_t>(value));
  write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace platform
