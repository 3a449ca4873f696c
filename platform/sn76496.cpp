/*
 * Decodes bytes into register changes. The latch set by one byte steers the bytes that follow it,
 * so writes must arrive in order; the setters pass only real changes on to the sink, with their
 * time.
 */
#include "platform/sn76496.h"

namespace platform {

void Sn76496::write(std::uint8_t value, std::uint64_t now) {
  if (value & 0x80) {
    latched_channel_ = (value >> 5) & 0x03;
    latched_attenuation_ = (value & 0x10) != 0;
  }
  const int ch = latched_channel_;
  const auto low4 = static_cast<std::uint8_t>(value & 0x0F);
  if (latched_attenuation_) {
    set_attenuation(ch, low4, now);
  } else if (ch == NOISE) {
    noise_ = low4;
  } else {
    const std::uint16_t old = divisors_[static_cast<std::size_t>(ch)];
    // Either kind of byte replaces just its own part of the divisor, so the sink can see a
    // half-updated value: from 0, 8Eh gives 00Eh, then 0Fh gives 0FEh.
    const auto next = static_cast<std::uint16_t>((value & 0x80) ? (old & 0x3F0) | low4 : ((value & 0x3F) << 4) | (old & 0x0F));
    set_divisor(ch, next, now);
  }
}

void Sn76496::set_divisor(int channel, std::uint16_t value, std::uint64_t now) {
  std::uint16_t& d = divisors_[static_cast<std::size_t>(channel)];
  if (d == value) return;
  d = value;
  if (sink_) sink_->chip_divisor(now, channel, value);
}

void Sn76496::set_attenuation(int channel, std::uint8_t value, std::uint64_t now) {
  std::uint8_t& a = attenuations_[static_cast<std::size_t>(channel)];
  if (a == value) return;
  a = value;
  if (sink_) sink_->chip_attenuation(now, channel, value);
}

}  // namespace platform
