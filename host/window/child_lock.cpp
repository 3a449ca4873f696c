/*
 * Keeps the set of held keys and works out from it, at times the caller hands in, how long the
 * unlocking chord has been held. Key events update held_ and q_, then look_at_hold starts, keeps
 * or clears held_since_, from which hold_left derives the time remaining. Nothing here runs on its
 * own: a hold that has lasted turns the lock off only when open_if_held is called.
 */
#include "host/window/child_lock.h"

#include <algorithm>
#include <cstdio>

#include "shell/keyboard_input.h"

namespace host {

namespace {

// The modifiers' usages: left Ctrl, Shift, Alt, GUI, then the right ones.
constexpr std::uint16_t LEFT_CTRL = 0xE0, LEFT_ALT = 0xE2, RIGHT_CTRL = 0xE4, RIGHT_ALT = 0xE6;

bool is_ctrl(std::uint16_t usage) { return usage == LEFT_CTRL || usage == RIGHT_CTRL; }
bool is_alt(std::uint16_t usage) { return usage == LEFT_ALT || usage == RIGHT_ALT; }

std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

}  // namespace

void ChildLock::turn_on() {
  on_ = true;
  // held_ stays as it is, so keys already down still count, but a hold can begin only at the next
  // key event.
  held_since_.reset();
}

void ChildLock::key_down(std::uint16_t usage, bool labelled_q, Clock::time_point now) {
  held_.insert(usage);
  if (labelled_q) q_ = usage;
  look_at_hold(now);
}

void ChildLock::key_up(std::uint16_t usage, Clock::time_point now) {
  held_.erase(usage);
  if (q_ == usage) q_.reset();
  look_at_hold(now);
}

void ChildLock::all_up() {
  held_.clear();
  q_.reset();
  held_since_.reset();
}

void ChildLock::look_at_hold(Clock::time_point now) {
  bool ctrl = false, alt = false, other = false;
  for (const std::uint16_t usage : held_) {
    // Either side's Ctrl or Alt will do, even both at once, while Shift counts as another key and
    // spoils the hold.
    if (is_ctrl(usage)) ctrl = true;
    else if (is_alt(usage)) alt = true;
    else if (usage != q_) other = true;
  }
  const bool holding = on_ && ctrl && alt && q_ && !other;
  // An unbroken hold keeps its first start time, so further key events neither lengthen nor
  // shorten the wait.
  if (!holding) held_since_.reset();
  else if (!held_since_) held_since_ = now;
}

bool ChildLock::reaches_program(platform::KeyPress key, bool ctrl, bool alt, bool system) {
  if (ctrl || alt || system || key.character == 0) return false;
  const auto& table = bobblekin::KEY_TABLE;
  return std::find(table.begin(), table.begin() + bobblekin::KEY_COUNT, upper(key.character)) !=
         table.begin() + bobblekin::KEY_COUNT;
}

std::optional<ChildLock::Clock::duration> ChildLock::hold_left(Clock::time_point now) const {
  if (!held_since_) return std::nullopt;
  return std::max(Clock::duration::zero(), *held_since_ + HOLD_TO_LEAVE - now);
}

bool ChildLock::open_if_held(Clock::time_point now) {
  const auto left = hold_left(now);
  if (!left || *left > Clock::duration::zero()) return false;
  on_ = false;
  held_since_.reset();
  return true;
}

ChildLock::Clock::time_point ChildLock::next_change(Clock::time_point now) const {
  const auto left = hold_left(now);
  if (!left) return Clock::time_point::max();
  // The next whole step of the count, or its end.
  const auto into_step = *left % COUNTDOWN_STEP;
  // With 1.53 s left the next change is 30 ms away; with exactly 1.5 s it is a full 100 ms. With
  // nothing left the result is now itself.
  return now + (into_step == Clock::duration::zero() ? std::min<Clock::duration>(*left, COUNTDOWN_STEP) : into_step);
}

std::string countdown_words(ChildLock::Clock::duration left) {
  // Adding one nanosecond less than a tenth before dividing rounds up: 1.41 s shows as 1.5, and
  // 0.0 appears only when no time is left.
  const auto tenths = (std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 99'999'999) / 100'000'000;
  char text[16];
  std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
  return text;
}

}  // namespace host
