#pragma once
#include <cstdint>

#include "platform/machine_view.h"
#include "shell/data_area.h"

namespace bobblekin {

// The machine the program runs on, as the program sees it, and the processor
// state it keeps between routines: the data segment, once start-up has placed
// the data area.
platform::MachineView& pc();
void attach_pc(platform::Machine* machine);

std::uint16_t data_segment();
void set_data_segment(std::uint16_t segment);
DataArea& data();
// The data area at another segment, as an interrupt routine finds it.
DataArea& data_area_at(platform::Memory& memory, std::uint16_t segment);

// Bytes of the data area by offset, as an ImageRef names them.
std::uint8_t data_byte(std::uint16_t offset);

}  // namespace bobblekin
