#include "start_up/start_up.h"

#include "activities/screens.h"
#include "platform/bios_data_area.h"
#include "platform/machine.h"
#include "render/image_bank.h"
#include "render/screen.h"
#include "shell/bios_calls.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "shell/text_output.h"
#include "sound/music_driver.h"

namespace bobblekin {

void store_starting_values(std::uint16_t seed) {
  DataArea& d = data();
  d.sound_switch = 'Y';
  d.background_choice = 0x0010;
  d.random_seed = seed;
  d.face.mouth_image = NO_IMAGE;
  d.face.eye_image = NO_IMAGE;
  d.face.ear_image = NO_IMAGE;
  d.face.nose_image = NO_IMAGE;
  d.face.hair_image = NO_IMAGE;
  d.menu_arrow = 0x0800;
  d.face.feature_colour = {COLOUR_2, COLOUR_1, COLOUR_3, COLOUR_1, COLOUR_2};
  d.best_length = 0;
}

namespace {

// Reads channel 0's running count without latching it: two reads, the first
// taken as the high byte. Setting bit 0 keeps the seed odd for good.
std::uint16_t seed_from_timer() {
  const std::uint8_t high = pc().in(0x40);
  const std::uint8_t low = pc().in(0x40);
  return static_cast<std::uint16_t>((high << 8 | low) | 1);
}

// Writing the adapter's first byte inverted and reading it back tells whether
// any memory answers there.
bool colour_adapter_answers() {
  platform::Memory& mem = pc().memory();
  const std::uint8_t before = mem.read8(VIDEO_SEGMENT, 0);
  mem.write8(VIDEO_SEGMENT, 0, static_cast<std::uint8_t>(~before));
  return mem.read8(VIDEO_SEGMENT, 0) != before;
}

// The tune's four voice references, each with the segment the tune lies in,
// then its tempo; the player reads them when it takes the start request.
void hand_over_title_tune() {
  platform::Memory& mem = pc().memory();
  MusicDriverState& music = data().music;
  for (std::uint16_t v = 0; v < 4; ++v) {
    music.voice_headers[2 * v] = mem.read16(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_TITLE_TUNE + 2 * v));
    music.voice_headers[2 * v + 1] = PROGRAM_SEGMENT;
  }
  music.tempo_reload = mem.read16(PROGRAM_SEGMENT, IMAGE_TITLE_TUNE + 8);
}

[[noreturn]] void halt() {
  for (;;) pc().spin(1u << 20);
}

}  // namespace

void place_data_area(std::uint16_t stack_segment, std::uint16_t stack_pointer) {
  set_data_segment(static_cast<std::uint16_t>(stack_segment + (stack_pointer + 15u) / 16u));
  for (std::uint16_t i = 0; i < MESSAGE_BLOCK_SIZE; ++i)
    data().message_block[i] = pc().memory().read8(PROGRAM_SEGMENT, static_cast<std::uint16_t>(IMAGE_MESSAGE_BLOCK + i));
  expand_images();
}

void print_message_wait_clear(Message message, std::uint16_t ticks) {
  print_message_wait(message, ticks);
  clear_screen();
}

void start_up(std::uint16_t stack_segment, std::uint16_t stack_pointer) {
  pc().sti();
  place_data_area(stack_segment, stack_pointer);
  store_starting_values(seed_from_timer());

  platform::Memory& mem = pc().memory();

  if (!colour_adapter_answers()) {
    print_message(Message::NeedColorAdapter);
    halt();
  }

  install_music();
  hand_over_title_tune();

  const std::uint8_t equipment = mem.read8(platform::bda::SEGMENT, platform::bda::EQUIPMENT);
  mem.write8(platform::bda::SEGMENT, platform::bda::EQUIPMENT, static_cast<std::uint8_t>((equipment & 0xCF) | 0x10));

  const bool pcjr = mem.read8(platform::BIOS_SEGMENT, platform::MACHINE_ID_OFFSET) == platform::PCJR_MACHINE_ID;
  data().delay_unit_count = pcjr ? PCJR_DELAY_UNIT_COUNT : PC_DELAY_UNIT_COUNT;
  // Last, and in one store: the player starts the voices at its next tick.
  data().music.voice_start_requests = pcjr ? PCJR_START_MASK : PC_START_MASK;

  bios_set_video_mode(4);
  print_message(Message::Presents);
  print_message(Message::Title);
  print_message(Message::Notice1);
  print_message(Message::Notice2);
  print_message_wait_clear(Message::Notice3, TITLE_WAIT_TICKS);
  run_screens({choices_mode, 0});
}

void run_program(platform::Machine& machine) {
  attach_pc(&machine);
  load_program_image(machine);
  try {
    start_up(PROGRAM_SEGMENT, INITIAL_STACK_POINTER);
  } catch (const platform::PowerOff&) {
  }
  attach_pc(nullptr);
}

}  // namespace bobblekin
