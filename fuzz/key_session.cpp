#include "fuzz/key_session.h"

#include <algorithm>

#include "platform/clock.h"

namespace fuzz {

namespace {
// Often enough that a broken invariant is caught near its cause, and that
// the sound streams instead of piling up.
constexpr std::uint64_t LOOK_CYCLES = platform::TIMER_HZ / 10;
}  // namespace

KeySession::KeySession(KeySource source, std::uint64_t end_cycle, SoundTap* sound)
    : source_(std::move(source)), end_(end_cycle), sound_(sound) {
  next_key_ = source_();
}

std::uint64_t KeySession::next_host_cycle() {
  std::uint64_t next = std::min(end_, looked_at_ + LOOK_CYCLES);
  if (next_key_) next = std::min(next, next_key_at_);
  return next;
}

void KeySession::at_host_cycle(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  looked_at_ = now;
  if (sound_ && !sound_->pull(machine)) fault_ = sound_->fault();
  if (fault_.empty() && !watch_.look(machine)) fault_ = watch_.fault();
  if (!fault_.empty() || now >= end_) {
    machine.switch_off();
    return;
  }
  while (next_key_ && next_key_at_ <= now) {
    if (next_key_->key) {
      machine.press_key(*next_key_->key);
      ++pressed_;
    }
    next_key_at_ = now + next_key_->gap_cycles;
    next_key_ = source_();
  }
  // The last gap has passed and no key follows: the session is over.
  if (!next_key_ && next_key_at_ <= now) machine.switch_off();
}

}  // namespace fuzz
