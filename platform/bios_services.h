#pragma once
#include "platform/registers.h"

namespace platform {

class Machine;

// The BIOS's native routines, as they sit behind their interrupt vectors.
void bios_video_service(Machine& machine, Registers& regs);     // INT 10h
void bios_keyboard_service(Machine& machine, Registers& regs);  // INT 16h
void bios_keyboard_irq(Machine& machine, Registers& regs);      // INT 09h
void bios_timer_irq(Machine& machine, Registers& regs);         // INT 08h
void bios_iret(Machine& machine, Registers& regs);               // every unused vector

// Video state a mode set leaves behind, shared by the video routines.
void bios_video_reset(Machine& machine, std::uint8_t mode);

}  // namespace platform
