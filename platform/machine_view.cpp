/*
 * Forwards calls to the Machine the view was built on, which must outlive it, since only plain
 * pointers are held.
 */
#include "platform/machine_view.h"

#include "platform/machine.h"

namespace platform {

// The memory pointer stays good because Machine holds its memory inside itself and cannot be
// copied or moved.
MachineView::MachineView(Machine& machine) : machine_(&machine), memory_(&machine.memory()) {}

void MachineView::out(std::uint16_t port, std::uint8_t value) { machine_->out(port, value); }
std::uint8_t MachineView::in(std::uint16_t port) { return machine_->in(port); }
void MachineView::cli() { machine_->cli(); }
void MachineView::sti() { machine_->sti(); }
bool MachineView::interrupts_enabled() const { return machine_->interrupts_enabled(); }
void MachineView::interrupt(std::uint8_t vector, Registers& regs) { machine_->interrupt(vector, regs); }
void MachineView::call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs) {
  machine_->call_far_as_interrupt(segment, offset, regs);
}
// Machine carries the remainder of four: from none, two spins of 2 advance the clock by one timer
// cycle.
void MachineView::spin(std::uint64_t cpu_cycles) { machine_->spin(cpu_cycles); }
void MachineView::idle() { machine_->idle(); }
// Zero passes return false at once, with the keyboard buffer not emptied.
bool MachineView::idle_ticks_for_key(std::uint16_t segment, std::uint16_t offset, std::uint16_t passes) {
  return machine_->idle_ticks_for_key(segment, offset, passes);
}
std::uint64_t MachineView::busy_loop_pass_cycles() const { return machine_->busy_loop_pass_cycles(); }

}  // namespace platform
