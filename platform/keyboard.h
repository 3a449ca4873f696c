#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// One key as the keyboard and the BIOS together deliver it.
struct KeyPress {
  std::uint8_t character = 0;  // 00h for keys without one (F1, cursor keys)
  std::uint8_t scan = 0;
  bool operator==(const KeyPress&) const = default;
};

// The keyboard and its cable. Presses that come faster than the keyboard can
// send them (a script typing a whole line at once) wait their turn and go out
// one at a time; each raises IRQ 1 and is read by the BIOS from port 60h.
// None is ever dropped: a script's keys are as many as its lines hold.
class Keyboard {
 public:
  static constexpr std::uint64_t SEND_CYCLES = 1193;  // about 1 ms per key on the wire

  void power_on() { *this = Keyboard{}; }
  void press(KeyPress key, std::uint64_t now);
  // Cycle at which the next key reaches the PC, UINT64_MAX if none waits.
  std::uint64_t next_delivery() const;
  // The key now on the wire becomes the one port 60h shows.
  void deliver(std::uint64_t now);
  const KeyPress& latched() const { return latched_; }

  bool operator==(const Keyboard&) const = default;

 private:
  struct Waiting {
    KeyPress key;
    std::uint64_t at;
    bool operator==(const Waiting&) const = default;
  };
  // A vector, not a deque: copied into one that has held as many keys, as
  // the machine's state is when it runs ahead, it takes no memory anew.
  std::vector<Waiting> waiting_;
  std::uint64_t wire_free_at_ = 0;
  KeyPress latched_{};
};

}  // namespace platform
