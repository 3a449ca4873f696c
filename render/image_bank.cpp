#include "render/image_bank.h"

#include "shell/pc.h"
#include "shell/program_image.h"

namespace bobblekin {

namespace {
// Four source bits, from the high end, each doubled into one pixel.
std::uint8_t widen(unsigned nibble) {
  std::uint8_t out = 0;
  for (int i = 0; i < 4; ++i)
    if (nibble & (0x8u >> i)) out = static_cast<std::uint8_t>(out | 0xC0u >> (2 * i));
  return out;
}
}  // namespace

void expand_images() {
  auto& bank = data().image_bank;
  for (std::uint16_t i = 0; i < IMAGE_SOURCE_SIZE; ++i) {
    const std::uint8_t source = pc().memory().read8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_PICTURES + i));
    bank[2u * i] = widen(source >> 4);
    bank[2u * i + 1] = widen(source & 0x0F);
  }
}

}  // namespace bobblekin
