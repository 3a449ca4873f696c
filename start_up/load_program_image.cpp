#include "data/image_source.h"
#include "platform/machine.h"
#include "platform/machine_view.h"
#include "shell/bios_calls.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "sound/music_driver.h"
#include "start_up/start_up.h"

namespace bobblekin {

void load_program_image(platform::Machine& machine) {
  platform::Memory& mem = machine.memory();
  for (std::uint16_t i = 0; i < sizeof IMAGE_HEADER; ++i) mem.write8(PROGRAM_SEGMENT, i, IMAGE_HEADER[i]);
  for (std::uint16_t i = 0; i < MESSAGE_BLOCK_SIZE; ++i)
    mem.write8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_MESSAGE_BLOCK + i), MESSAGE_BLOCK[i]);
  for (std::uint16_t i = 0; i < IMAGE_SOURCE_SIZE; ++i)
    mem.write8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_PICTURES + i), IMAGE_SOURCE[i]);
  for (std::uint16_t i = 0; i < TITLE_TUNE_SIZE; ++i)
    mem.write8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_TITLE_TUNE + i), TITLE_TUNE[i]);
  // The program's own interrupt routine is code of the image, at its address;
  // like the rest of the program it sees the machine through the narrow view.
  machine.install_native(PROGRAM_SEGMENT, IMAGE_TIMER_TICK, [](platform::Machine& m, platform::Registers& regs) {
    platform::MachineView view(m);
    timer_tick(view, regs);
  });
}

void prepare_program(platform::Machine& machine, std::uint16_t seed) {
  attach_pc(&machine);
  load_program_image(machine);
  machine.sti();
  place_data_area(PROGRAM_SEGMENT, INITIAL_STACK_POINTER);
  store_starting_values(seed);
  data().delay_unit_count = PC_DELAY_UNIT_COUNT;
  bios_set_video_mode(4);
}

}  // namespace bobblekin
