#pragma once
#include <cstdint>

namespace bobblekin {

// A 16-bit little-endian word as the 8088 stores it: two bytes, no alignment,
// so the data area has exactly the layout its byte offsets say.
struct Word {
  std::uint8_t low;
  std::uint8_t high;

  constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(low | high << 8); }
  constexpr Word& operator=(std::uint16_t v) {
    low = static_cast<std::uint8_t>(v);
    high = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  constexpr std::int16_t as_signed() const { return static_cast<std::int16_t>(static_cast<std::uint16_t>(*this)); }
};
static_assert(sizeof(Word) == 2 && alignof(Word) == 1);

}  // namespace bobblekin
