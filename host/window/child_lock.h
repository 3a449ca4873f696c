#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/keyboard.h"

namespace host {

// What the window's child lock decides, apart from the window: which keys
// still reach the program, and when a grown-up's held Ctrl+Alt+Q lets the
// lock go. Time is handed in, so a test drives it with a clock of its own.
//
// While the lock is on, the keys the program reads go to it, and nothing
// else does: no key with Ctrl, Alt or the system key, and no window key. The
// lock opens once Ctrl, Alt and Q (as the keyboard is labelled) are held
// together, with no other key, for HOLD_TO_LEAVE; a hand flat on the
// keyboard holds more than those, and letting go of any of them starts the
// count again.
class ChildLock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds HOLD_TO_LEAVE{2};
  // The countdown over the picture changes this often.
  static constexpr std::chrono::milliseconds COUNTDOWN_STEP{100};

  bool on() const { return on_; }
  void turn_on();

  // A key went down or came up, by its place (a USB usage, the modifiers
  // among them); `labelled_q` where the layout makes a Q of it. Repeats
  // are not keys going down.
  void key_down(std::uint16_t usage, bool labelled_q, Clock::time_point now);
  void key_up(std::uint16_t usage, Clock::time_point now);
  // The window lost the keyboard: whatever was held counts as let go.
  void all_up();

  // Whether the key the window's keyboard made (with these modifiers held)
  // goes to the program while the lock is on.
  static bool reaches_program(platform::KeyPress key, bool ctrl, bool alt, bool system);

  // Ctrl+Alt+Q held: how long it must still be held; none when it is not.
  std::optional<Clock::duration> hold_left(Clock::time_point now) const;
  // Turns the lock off once the hold has lasted; true at that moment.
  bool open_if_held(Clock::time_point now);
  // When the countdown next changes or the hold ends, or max().
  Clock::time_point next_change(Clock::time_point now) const;

 private:
  void look_at_hold(Clock::time_point now);

  bool on_ = false;
  std::set<std::uint16_t> held_;
  std::optional<std::uint16_t> q_;  // where the labelled Q is held
  std::optional<Clock::time_point> held_since_;
};

// What the window says while the hold lasts: the time left, in tenths of a
// second, rounded up.
std::string countdown_words(ChildLock::Clock::duration left);

}  // namespace host
