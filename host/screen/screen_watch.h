#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace host {

// Whether the screen a person sees has changed since it was last taken: the
// memory the adapter shows, or its registers. A still screen then costs a
// comparison instead of a drawing.
class ScreenWatch {
 public:
  bool taken() const { return taken_; }
  // True until the first take, and after a forget.
  bool changed(const platform::Machine& machine) const {
    if (!taken_ || machine.display().register_generation() != generation_) return true;
    const auto shown = machine.display().shown_memory();
    const std::byte* memory = machine.memory().storage(shown.base);
    // memcmp rather than std::equal, which compares std::byte one at a time:
    // the window asks this at every host moment, a hundred times a second.
    return memory_.size() != shown.size || std::memcmp(memory_.data(), memory, memory_.size()) != 0;
  }
  // Remembers the screen as it is now.
  void take(const platform::Machine& machine) {
    const auto shown = machine.display().shown_memory();
    const std::byte* memory = machine.memory().storage(shown.base);
    memory_.assign(memory, memory + shown.size);
    generation_ = machine.display().register_generation();
    taken_ = true;
  }
  void forget() { taken_ = false; }

 private:
  std::vector<std::byte> memory_;
  std::uint32_t generation_ = 0;
  bool taken_ = false;
};

}  // namespace host
