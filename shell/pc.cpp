#include "shell/pc.h"

#include <new>

namespace bobblekin {

namespace {
platform::MachineView machine;
std::uint16_t ds = 0;
}  // namespace

platform::MachineView& pc() { return machine; }
void attach_pc(platform::Machine* m) {
  machine = m ? platform::MachineView(*m) : platform::MachineView();
  ds = 0;
}

std::uint16_t data_segment() { return ds; }

void set_data_segment(std::uint16_t segment) {
  ds = segment;
  // The room is zero-filled memory of the program image; the data area's
  // variables begin their life there, all zero.
  new (machine.memory().storage(platform::linear(ds, 0))) DataArea{};
}

DataArea& data() { return data_area_at(machine.memory(), ds); }

DataArea& data_area_at(platform::Memory& memory, std::uint16_t segment) {
  return *std::launder(reinterpret_cast<DataArea*>(memory.storage(platform::linear(segment, 0))));
}

std::uint8_t data_byte(std::uint16_t offset) { return machine.memory().read8(ds, offset); }

}  // namespace bobblekin
