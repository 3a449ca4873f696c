/*
 * Derives counts, timer interrupts and speaker edges from the time since a channel was loaded, so
 * nothing has to tick. write() takes the control word and then the count; load() records the start
 * that the other methods measure from.
 */
#include "platform/pit8253.h"

#include <limits>

namespace platform {

namespace {
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

std::uint64_t elapsed(const Pit8253::Channel& c, std::uint64_t now) {
  // Signed, because power_on() can place the load before cycle 0. A `now` earlier than the load
  // would wrap to a huge value.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(now) - c.loaded_at);
}
}  // namespace

void Pit8253::power_on(std::uint16_t phase) {
  channels_ = {};
  Channel& c0 = channels_[0];
  c0.counting = true;
  // In mode 3 the count falls by two each clock through each half period.
  // Place the period so that the counter reads `phase` at cycle 0.
  const std::uint64_t into_half = (0x10000u - phase + 1u) / 2u % 0x8000u;
  // A phase of FFFEh gives 1: the period began one cycle before cycle 0, and the counter reads
  // 10000h - 2 there.
  c0.loaded_at = -static_cast<std::int64_t>(into_half);
  channels_[2].counting = false;
  channels_[2].gate = false;
}

void Pit8253::load(Channel& c, std::uint32_t count, std::uint64_t now) {
  // Zero means the longest period, 65536, which also keeps the divisions by reload valid.
  c.reload = count == 0 ? 0x10000 : count;
  c.loaded_at = static_cast<std::int64_t>(now);
  c.counting = true;
}

void Pit8253::write(std::uint8_t port, std::uint8_t value, std::uint64_t now) {
  if (port == 0x43) {
    const int select = value >> 6;
    if (select == 3) return;  // read-back exists only on the 8254
    Channel& c = channels_[static_cast<std::size_t>(select)];
    const std::uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      // A second latch command before the first value has been read changes nothing.
      if (!c.latched) {
        c.latch = current_count(c, now);
        c.latched = true;
      }
      return;
    }
    c.access = access;
    c.mode = (value >> 1) & 7;
    // Modes 6 and 7 are other spellings of 2 and 3.
    if (c.mode > 5) c.mode -= 4;
    c.write_high_next = false;
    c.read_high_next = false;
    c.latched = false;
    c.counting = false;  // a control word stops the channel until its count is written
    return;
  }
  if (port < 0x40 || port > 0x42) return;
  Channel& c = channels_[port - 0x40u];
  switch (c.access) {
    case 1: load(c, value, now); break;
    case 2: load(c, static_cast<std::uint32_t>(value) << 8, now); break;
    default:
      // The low byte only waits here; the count is loaded with the high byte, so 34h and then 12h
      // load 1234h.
      if (!c.write_high_next) {
        c.pending_low = value;
        c.write_high_next = true;
      } else {
        c.write_high_next = false;
        load(c, static_cast<std::uint32_t>(value) << 8 | c.pending_low, now);
      }
  }
}

std::uint16_t Pit8253::current_count(const Channel& c, std::uint64_t now) const {
  if (!c.counting) return static_cast<std::uint16_t>(c.reload);
  const std::uint64_t e = elapsed(c, now);
  if (c.mode == 3) {
    const std::uint64_t half = high_time(c);
    // With a reload of 1000 and a half of 500, 700 cycles after the load are 200 into the second
    // half, and the count reads 1000 - 400 = 600.
    return static_cast<std::uint16_t>(c.reload - 2 * (e % c.reload % half));
  }
  // Runs from reload down to 1; a full 65536 reads as 0 in 16 bits.
  return static_cast<std::uint16_t>(c.reload - e % c.reload);
}

std::uint8_t Pit8253::read(std::uint8_t port, std::uint64_t now) {
  if (port < 0x40 || port > 0x42) return 0xFF;
  Channel& c = channels_[port - 0x40u];
  const std::uint16_t value = c.latched ? c.latch : current_count(c, now);
  bool high = false;
  switch (c.access) {
    case 1: high = false; break;
    case 2: high = true; break;
    default:
      high = c.read_high_next;
      c.read_high_next = !c.read_high_next;
  }
  // In low-then-high access the latch holds until the high byte is read, so both bytes belong to
  // the same count.
  if (c.latched && (c.access != 3 || high)) c.latched = false;
  return static_cast<std::uint8_t>(high ? value >> 8 : value);
}

std::uint64_t Pit8253::next_irq0(std::uint64_t after) const {
  const Channel& c = channels_[0];
  if (!c.counting) return NEVER;
  const std::uint64_t e = elapsed(c, after);
  // The result is strictly later than `after`: on an edge the remainder is 0 and a whole period is
  // added. Loaded at 0 with 1000, asking from 1000 gives 2000, so passing the last edge seen
  // yields the next.
  return after + (c.reload - e % c.reload);
}

void Pit8253::set_gate2(bool gate, std::uint64_t now) {
  Channel& c = channels_[2];
  // A rising gate restarts the count in modes 1, 2, 3 and 5.
  if (gate && !c.gate && c.counting && c.mode != 0 && c.mode != 4) c.loaded_at = static_cast<std::int64_t>(now);
  c.gate = gate;
}

bool Pit8253::output2(std::uint64_t at) const {
  const Channel& c = channels_[2];
  if (!c.counting || !c.gate || c.mode != 3) return true;  // mode 3 idles high
  return elapsed(c, at) % c.reload < high_time(c);
}

std::uint64_t Pit8253::next_edge2(std::uint64_t after) const {
  const Channel& c = channels_[2];
  if (!c.counting || !c.gate || c.mode != 3) return NEVER;
  const std::uint64_t pos = elapsed(c, after) % c.reload;
  const std::uint64_t fall = high_time(c);
  // The output is high from the start of the period to `fall`, then low to its end. With a reload
  // of 1000 and a fall at 500, position 300 is 200 cycles from its edge and position 700 is 300.
  if (pos < fall) return after + (fall - pos);
  return after + (c.reload - pos);
}

}  // namespace platform
