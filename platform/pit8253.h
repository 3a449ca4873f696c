#pragma once
#include <array>
#include <cstdint>

namespace platform {

// Intel 8253 programmable interval timer, as the PC wires it: channel 0 to
// IRQ 0, channel 2 to the speaker (gate from port 61h bit 0). Channel 1
// refreshes memory and is not modelled. Time is in input-clock cycles.
class Pit8253 {
 public:
  struct Channel {
    std::uint8_t mode = 3;
    std::uint8_t access = 3;         // 1 low byte, 2 high byte, 3 low then high
    std::uint32_t reload = 0x10000;  // a count of 0 counts 65,536
    std::int64_t loaded_at = 0;      // cycle at which the current period began
    bool counting = false;
    bool gate = true;
    bool write_high_next = false;
    bool read_high_next = false;
    std::uint8_t pending_low = 0;
    bool latched = false;
    std::uint16_t latch = 0;
    bool operator==(const Channel&) const = default;
  };

  // Power-on state: channel 0 counting 65,536 in mode 3, reading `phase` now.
  void power_on(std::uint16_t phase);

  void write(std::uint8_t port, std::uint8_t value, std::uint64_t now);
  std::uint8_t read(std::uint8_t port, std::uint64_t now);

  // The cycle of channel 0's next rising edge (IRQ 0) strictly after `after`.
  std::uint64_t next_irq0(std::uint64_t after) const;

  // Channel 2's output: its level at a moment, and the next change after it.
  void set_gate2(bool gate, std::uint64_t now);
  bool output2(std::uint64_t at) const;
  std::uint64_t next_edge2(std::uint64_t after) const;  // UINT64_MAX: none

  const Channel& channel(int n) const { return channels_[static_cast<std::size_t>(n)]; }

  bool operator==(const Pit8253&) const = default;

 private:
  std::uint16_t current_count(const Channel& c, std::uint64_t now) const;
  static std::uint64_t high_time(const Channel& c) { return (c.reload + 1) / 2; }
  void load(Channel& c, std::uint32_t count, std::uint64_t now);

  std::array<Channel, 3> channels_{};
};

}  // namespace platform
