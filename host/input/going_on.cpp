/*
 * One flag decides whether the machine's calls are answered from the kept session's list or passed
 * on to the live host.
 */
#include "host/input/going_on.h"

namespace host {

std::uint64_t GoingOn::next_host_cycle() {
  if (!replaying_) return live_.next_host_cycle();
  return next_ < session_.keys.size() ? session_.keys[next_].cycle : session_.end;
}

void GoingOn::at_host_cycle(platform::Machine& machine) {
  if (!replaying_) {
    live_.at_host_cycle(machine);
    return;
  }
  for (; next_ < session_.keys.size() && session_.keys[next_].cycle <= machine.now(); ++next_) {
    const KeptKey& kept = session_.keys[next_];
    // A key kept without a screen is pressed unchecked. The comparison precedes the press, so a
    // mismatch leaves that key unpressed.
    if (kept.screen && *kept.screen != screen_check(machine)) {
      diverged_ = true;
      machine.switch_off();
      return;
    }
    machine.press_key(kept.key);
  }
  if (next_ < session_.keys.size() || machine.now() < session_.end) return;
  replaying_ = false;
  take_over_(machine);
}

}  // namespace host
