#pragma once
#include <cstdint>

#include "platform/machine.h"
#include "shell/data_area.h"

namespace bobblekin {

// The machine the program runs on, and the processor state it keeps between
// routines: the data segment, once start-up has placed the data area.
platform::Machine& pc();
void attach_pc(platform::Machine* machine);

std::uint16_t data_segment();
void set_data_segment(std::uint16_t segment);
DataArea& data();
// The data area at another segment, as an interrupt routine finds it.
DataArea& data_area_at(platform::Machine& machine, std::uint16_t segment);

// Bytes of the data area by offset, as an ImageRef names them.
std::uint8_t data_byte(std::uint16_t offset);

}  // namespace bobblekin
