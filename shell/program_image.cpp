/*
 * Copies the header, messages and picture source byte by byte into the machine's memory, each at
 * its fixed offset in the program's segment.
 */
#include "shell/program_image.h"

#include "data/image_source.h"
#include "platform/machine.h"

namespace bobblekin {

// Must run before place_data_area, which reads the messages back from here.
void load_program_image(platform::Machine& machine) {
  platform::Memory& mem = machine.memory();
  for (std::uint16_t i = 0; i < sizeof IMAGE_HEADER; ++i) mem.write8(PROGRAM_SEGMENT, i, IMAGE_HEADER[i]);
  for (std::uint16_t i = 0; i < MESSAGE_BLOCK_SIZE; ++i)
    mem.write8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_MESSAGE_BLOCK + i), MESSAGE_BLOCK[i]);
  for (std::uint16_t i = 0; i < IMAGE_SOURCE_SIZE; ++i)
    mem.write8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_PICTURES + i), IMAGE_SOURCE[i]);
}

}  // namespace bobblekin
