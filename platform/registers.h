#pragma once
#include <cstdint>

namespace platform {

// The register file a BIOS service sees. Only what the services use is modelled.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool zero_flag = false;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
  void set_ax(std::uint8_t high, std::uint8_t low) { ax = static_cast<std::uint16_t>(high << 8 | low); }
};

}  // namespace platform
