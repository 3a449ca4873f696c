#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace platform {

// The machine as a program running on it sees it: its memory (the interrupt
// vector table and the BIOS data area among it), its ports, the interrupt
// flag, the BIOS services and other routines reached by interrupt or far
// call, and time passing while it runs. What a front end does to the machine
// (pressing keys, switching it off, taking its pictures and sound) is not in
// reach.
class MachineView {
 public:
  MachineView() = default;  // of no machine yet
  explicit MachineView(Machine& machine) : machine_(&machine) {}

  Memory& memory() { return machine_->memory(); }

  void out(std::uint16_t port, std::uint8_t value) { machine_->out(port, value); }
  std::uint8_t in(std::uint16_t port) { return machine_->in(port); }

  void cli() { machine_->cli(); }
  void sti() { machine_->sti(); }
  bool interrupts_enabled() const { return machine_->interrupts_enabled(); }
  void interrupt(std::uint8_t vector, Registers& regs) { machine_->interrupt(vector, regs); }
  void call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs) {
    machine_->call_far_as_interrupt(segment, offset, regs);
  }

  // A counted busy loop of `cpu_cycles`, and a wait for the next interrupt.
  void spin(std::uint64_t cpu_cycles) { machine_->spin(cpu_cycles); }
  void idle() { machine_->idle(); }
  // What one pass of a counted loop costs this machine's processor.
  std::uint64_t busy_loop_pass_cycles() const { return machine_->busy_loop_pass_cycles(); }

 private:
  Machine* machine_ = nullptr;
};

}  // namespace platform
