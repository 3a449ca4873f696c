#pragma once
// The sound path under test: the machine reports to the band-limited
// synthesizer, which is rendered as time passes. Kept to this one file, so
// that a change of the synthesizer's interface touches nothing else here.
#include <memory>
#include <string>

#include "platform/machine.h"

namespace fuzz {

class SoundTap {
 public:
  SoundTap();
  ~SoundTap();
  void attach(platform::Machine& machine);
  // Renders everything up to the machine's time. Returns false, with fault()
  // saying what, if the samples fall behind or ahead of the clock or leave
  // the range the synthesizer promises (it never clips).
  bool pull(platform::Machine& machine);
  const std::string& fault() const { return fault_; }
  std::uint64_t samples() const { return samples_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::uint64_t samples_ = 0;
  std::string fault_;
};

}  // namespace fuzz
