#include "fuzz/invariants.h"

#include <cstdio>

#include "platform/bios_data_area.h"
#include "platform/clock.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"

namespace fuzz {

namespace {

namespace bda = platform::bda;

// Start-up stores the variables and sets the video mode well within this
// after power-on; before it the memory is still being laid out.
constexpr std::uint64_t SETTLED_CYCLES = platform::TIMER_HZ;

// Every dispatch point is reached from the screens' loop at its own depth;
// more than this many distinct frames means the flow is nesting.
constexpr std::size_t MOST_DISPATCH_FRAMES = 8;

bool buffer_pointer(std::uint16_t p) {
  return p >= bda::KEYBOARD_BUFFER && p < bda::KEYBOARD_BUFFER_END && p % 2 == 0;
}

bool colour_pattern(std::uint8_t c) {
  return c == bobblekin::COLOUR_1 || c == bobblekin::COLOUR_2 || c == bobblekin::COLOUR_3;
}

std::string hex(const char* what, unsigned value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %04Xh", what, value);
  return text;
}

}  // namespace

bool InvariantWatch::wrong(std::string what) {
  if (fault_.empty()) fault_ = std::move(what);
  return false;
}

bool InvariantWatch::look(platform::Machine& machine) {
  if (!fault_.empty()) return false;
  const platform::Memory& mem = machine.memory();
  const std::uint16_t head = mem.read16(bda::SEGMENT, bda::KEYBOARD_HEAD);
  const std::uint16_t tail = mem.read16(bda::SEGMENT, bda::KEYBOARD_TAIL);
  if (!buffer_pointer(head)) return wrong(hex("keyboard buffer head out of the buffer:", head));
  if (!buffer_pointer(tail)) return wrong(hex("keyboard buffer tail out of the buffer:", tail));

  const std::uint32_t ticks = mem.read16(bda::SEGMENT, bda::TICK_COUNT) |
                              static_cast<std::uint32_t>(mem.read16(bda::SEGMENT, bda::TICK_COUNT + 2)) << 16;
  if (ticks >= platform::TICKS_PER_DAY) return wrong("tick count past midnight: " + std::to_string(ticks));

  // While the program waits for a key, this call sits on top of the screens'
  // flow: its depth is the flow's. A flow that nested would show ever new depths.
  if (machine.quiet_until() != machine.now()) frames_.insert(__builtin_frame_address(0));
  if (frames_.size() > MOST_DISPATCH_FRAMES)
    return wrong("the screens' flow reached " + std::to_string(frames_.size()) + " dispatch depths: it nests");

  if (machine.now() < SETTLED_CYCLES || machine.config().adapter != platform::Adapter::cga) return true;
  const std::uint8_t mode = mem.read8(bda::SEGMENT, bda::VIDEO_MODE);
  if (mode != 4) return wrong(hex("video mode is not 4:", mode));

  const std::uint16_t ds = bobblekin::data_segment();
  if (ds == 0) return wrong("no data segment after start-up");
  const bobblekin::DataArea& d = bobblekin::data_area_at(machine.memory(), ds);
  if (d.sound_switch != 'Y' && d.sound_switch != 'N') return wrong(hex("sound switch", d.sound_switch));
  if (d.background_choice != 0x0007 && d.background_choice != 0x0010)
    return wrong(hex("background choice", d.background_choice));
  const std::uint16_t length = d.program_length;
  if (length != 0xFFFF && length > bobblekin::PROGRAM_SLOTS) return wrong(hex("program length", length));
  if (d.best_length > bobblekin::PROGRAM_SLOTS) return wrong(hex("best length", d.best_length));
  if (d.repeat_position > bobblekin::PROGRAM_SLOTS) return wrong(hex("repeat position", d.repeat_position));
  const std::uint16_t menu = d.menu_arrow;
  if ((menu & 0xFF) != 0 || (menu >> 8) < 8 || (menu >> 8) > 16 || (menu >> 8) % 2 != 0)
    return wrong(hex("menu arrow", menu));
  const std::uint16_t picker = d.picker_arrow;
  const unsigned row = picker >> 8, column = picker & 0xFF;
  if (picker != 0 && ((row != 9 && row != 13 && row != 17) || (column != 0 && column != 8)))
    return wrong(hex("picker arrow", picker));
  if (d.selected_feature >= bobblekin::FEATURE_COUNT) return wrong(hex("selected feature", d.selected_feature));
  if (d.face.hair_variant >= 6) return wrong(hex("hair variant", d.face.hair_variant));
  for (std::uint8_t c : d.face.feature_colour)
    if (!colour_pattern(c)) return wrong(hex("feature colour", c));
  return true;
}

}  // namespace fuzz
