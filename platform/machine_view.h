#pragma once
#include <cstdint>

#include "platform/memory.h"
#include "platform/registers.h"

namespace platform {

class Machine;

// The machine as a program running on it sees it: its memory (the interrupt
// vector table and the BIOS data area among it), its ports, the interrupt
// flag, the BIOS services and other routines reached by interrupt or far
// call, and time passing while it runs. What a front end does to the machine
// (pressing keys, switching it off, taking its pictures and sound) is not in
// reach, nor is the Machine itself.
class MachineView {
 public:
  MachineView() = default;  // of no machine yet
  explicit MachineView(Machine& machine);

  Memory& memory() { return *memory_; }

  void out(std::uint16_t port, std::uint8_t value);
  std::uint8_t in(std::uint16_t port);

  void cli();
  void sti();
  bool interrupts_enabled() const;
  void interrupt(std::uint8_t vector, Registers& regs);
  void call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs);

  // A counted busy loop of `cpu_cycles`, and a wait for the next interrupt.
  void spin(std::uint64_t cpu_cycles);
  void idle();
  // A wait for a key through up to `passes` changes of the BIOS tick count,
  // the keyboard buffer emptied at the start of each, the count's low word
  // as last seen kept at segment:offset (see Machine::idle_ticks_for_key):
  // whether it ended on a key, which then waits in the buffer.
  bool idle_ticks_for_key(std::uint16_t segment, std::uint16_t offset, std::uint16_t passes);
  // What one pass of a counted loop costs this machine's processor.
  std::uint64_t busy_loop_pass_cycles() const;

 private:
  Machine* machine_ = nullptr;
  Memory* memory_ = nullptr;  // the machine's, at hand: the program reads and writes it most
};

}  // namespace platform
