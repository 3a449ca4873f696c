#pragma once
// A front end that plays keys at their moments, watches the invariants and
// renders the sound as virtual time passes, and switches the machine off
// when the keys run out, the time is up or something is wrong.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fuzz/invariants.h"
#include "fuzz/key_stream.h"
#include "fuzz/sound_tap.h"
#include "platform/machine.h"

namespace fuzz {

class KeySession final : public platform::Host {
 public:
  // Hands out the next key, or nothing once there are no more.
  using KeySource = std::function<std::optional<TimedKey>()>;

  KeySession(KeySource source, std::uint64_t end_cycle, SoundTap* sound);
  std::uint64_t next_host_cycle() override;
  void at_host_cycle(platform::Machine& machine) override;

  // Empty unless an invariant broke or the sound went wrong.
  const std::string& fault() const { return fault_; }
  std::uint64_t keys_pressed() const { return pressed_; }
  const InvariantWatch& watch() const { return watch_; }

 private:
  KeySource source_;
  std::uint64_t end_;
  SoundTap* sound_;
  InvariantWatch watch_;
  std::optional<TimedKey> next_key_;
  std::uint64_t next_key_at_ = 0;
  std::uint64_t looked_at_ = 0;
  std::uint64_t pressed_ = 0;
  std::string fault_;
};

}  // namespace fuzz
