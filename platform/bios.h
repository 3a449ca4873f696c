#pragma once

namespace platform {

class Machine;

// The firmware's power-on self test: fills the interrupt vector table, the
// BIOS data area and the machine identification byte, and installs the
// BIOS's own services (video INT 10h, keyboard INT 16h and IRQ 1, timer IRQ 0).
void bios_post(Machine& machine);

}  // namespace platform
