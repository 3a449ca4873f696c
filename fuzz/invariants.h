#pragma once
// What must hold at every moment a front end sees the machine, whatever keys
// came before: the BIOS keyboard buffer's pointers, the video mode, the
// program's variables within their ranges, and the screens' flow at a fixed
// set of stack depths (it returns to its loop instead of calling deeper),
// and the BIOS time of day within a day.
#include <cstdint>
#include <set>
#include <string>

#include "platform/machine.h"

namespace fuzz {

class InvariantWatch {
 public:
  // Call at host moments while the program runs (its data segment is known
  // then). Returns false, with fault() saying what, once anything is wrong.
  bool look(platform::Machine& machine);
  const std::string& fault() const { return fault_; }
  std::size_t dispatch_depths() const { return frames_.size(); }

 private:
  bool wrong(std::string what);
  std::set<const void*> frames_;
  std::string fault_;
};

}  // namespace fuzz
