#pragma once
#include <cstdint>

namespace platform {

// Intel 8259 interrupt controller, single, with the BIOS's programming:
// IRQ n is vector 08h + n, IRQ 0 has the highest priority, non-specific EOI.
class Pic8259 {
 public:
  void power_on() { *this = Pic8259{}; }
  void request(int irq) { pending_ |= static_cast<std::uint8_t>(1u << irq); }
  // The IRQ the CPU would be interrupted by now, or -1.
  int deliverable() const;
  void acknowledge(int irq);
  void write(std::uint8_t port, std::uint8_t value);
  std::uint8_t read(std::uint8_t port) const;
  std::uint8_t in_service() const { return in_service_; }
  // Raised and not yet finished: requested, or being served.
  bool busy(int irq) const { return ((pending_ | in_service_) >> irq) & 1; }

  bool operator==(const Pic8259&) const = default;

 private:
  std::uint8_t pending_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0;
};

}  // namespace platform
