/*
 * Spaces queued key presses at least SEND_CYCLES apart and latches them in order.
 */
#include "platform/keyboard.h"

#include <algorithm>
#include <limits>

namespace platform {

void Keyboard::press(KeyPress key, std::uint64_t now) {
  // Two presses at cycle 0 on a free wire come due at 0 and 1193.
  const std::uint64_t last = waiting_.empty() ? wire_free_at_ : waiting_.back().at + SEND_CYCLES;
  waiting_.push_back({key, std::max(now, last)});
}

std::uint64_t Keyboard::next_delivery() const {
  return waiting_.empty() ? std::numeric_limits<std::uint64_t>::max() : waiting_.front().at;
}

// Needs a waiting key: front() of an empty vector is undefined.
void Keyboard::deliver(std::uint64_t now) {
  latched_ = waiting_.front().key;
  waiting_.erase(waiting_.begin());
  wire_free_at_ = now + SEND_CYCLES;
}

}  // namespace platform
