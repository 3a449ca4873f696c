/*
 * Keeps one bit an IRQ for pending, masked and in service: acknowledge() moves a request from
 * pending to in service, and an end of interrupt clears it there.
 */
#include "platform/pic8259.h"

namespace platform {

int Pic8259::deliverable() const {
  for (int irq = 0; irq < 8; ++irq) {
    const auto bit = static_cast<std::uint8_t>(1u << irq);
    if (in_service_ & bit) return -1;  // nothing of equal or lower priority gets through
    if ((pending_ & bit) && !(mask_ & bit)) return irq;
  }
  return -1;
}

void Pic8259::acknowledge(int irq) {
  const auto bit = static_cast<std::uint8_t>(1u << irq);
  pending_ = static_cast<std::uint8_t>(pending_ & ~bit);
  in_service_ = static_cast<std::uint8_t>(in_service_ | bit);
}

void Pic8259::write(std::uint8_t port, std::uint8_t value) {
  if (port == 0x21) {
    mask_ = value;
  } else if (port == 0x20 && value == 0x20) {  // non-specific end of interrupt
    // The command names no IRQ, so the lowest number in service ends: with IRQ 0 and 1 both in
    // service, IRQ 0.
    for (int irq = 0; irq < 8; ++irq) {
      const auto bit = static_cast<std::uint8_t>(1u << irq);
      if (in_service_ & bit) {
        in_service_ = static_cast<std::uint8_t>(in_service_ & ~bit);
        break;
      }
    }
  }
}

std::uint8_t Pic8259::read(std::uint8_t port) const { return port == 0x21 ? mask_ : pending_; }

}  // namespace platform
