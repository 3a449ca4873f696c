/*
 * Sets up the firmware's part of memory and runs its timer and keyboard services as native code.
 * After bios_post() the routines share their state through the BIOS data area alone.
 * bios_keyboard_irq() adds keys at the tail of a ring of words and bios_keyboard_service() takes
 * them from the head, so equal pointers mean an empty ring.
 */
#include "platform/bios.h"

#include "platform/bios_data_area.h"
#include "platform/bios_services.h"
#include "platform/machine.h"

namespace platform {

namespace {

struct VectorHome {
  std::uint8_t vector;
  std::uint16_t offset;
  NativeRoutine routine;
};

// Where each of the firmware's routines lives in its segment.
constexpr VectorHome BIOS_VECTORS[] = {
    {0x08, 0xFEA5, bios_timer_irq},
    {0x09, 0xE987, bios_keyboard_irq},
    {0x10, 0xF065, bios_video_service},
    {0x16, 0xE82E, bios_keyboard_service},
};
constexpr std::uint16_t IRET_OFFSET = 0xFF53;

// The colour adapter gives 0x000D | 0x0020 = 0x002D, the monochrome one 0x003D.
std::uint16_t equipment_word(const MachineConfig& config) {
  // One diskette drive, full planar memory; initial video mode from the
  // adapter: 10b 80 x 25 colour, 11b monochrome.
  const std::uint16_t video = config.adapter == Adapter::mda ? 0x0030 : 0x0020;
  return static_cast<std::uint16_t>(0x000D | video);
}

}  // namespace

void bios_post(Machine& machine) {
  Memory& mem = machine.memory();
  machine.install_native(BIOS_SEGMENT, IRET_OFFSET, bios_iret);
  // All vectors get the do-nothing routine first, so an interrupt without a service still lands on
  // something installed. The loop after this one must stay second; it changes the offset word
  // alone, since the segment is already right. INT 10h's pair, for one, sits at 0000:0040 and
  // 0000:0042.
  for (int v = 0; v < 256; ++v) {
    mem.write16(0, static_cast<std::uint16_t>(v * 4), IRET_OFFSET);
    mem.write16(0, static_cast<std::uint16_t>(v * 4 + 2), BIOS_SEGMENT);
  }
  for (const VectorHome& home : BIOS_VECTORS) {
    machine.install_native(BIOS_SEGMENT, home.offset, home.routine);
    mem.write16(0, static_cast<std::uint16_t>(home.vector * 4), home.offset);
  }

  const MachineConfig& config = machine.config();
  mem.write16(bda::SEGMENT, bda::EQUIPMENT, equipment_word(config));
  mem.write16(bda::SEGMENT, bda::MEMORY_KIB, config.machine_id == PCJR_MACHINE_ID ? 128 : 640);
  mem.write16(bda::SEGMENT, bda::KEYBOARD_HEAD, bda::KEYBOARD_BUFFER);
  mem.write16(bda::SEGMENT, bda::KEYBOARD_TAIL, bda::KEYBOARD_BUFFER);
  // These two words hold the ring's bounds; the routines below go by the constants and do not read
  // them.
  mem.write16(bda::SEGMENT, 0x0080, bda::KEYBOARD_BUFFER);
  mem.write16(bda::SEGMENT, 0x0082, bda::KEYBOARD_BUFFER_END);
  mem.write16(bda::SEGMENT, bda::TICK_COUNT, POST_TICKS);
  mem.write8(BIOS_SEGMENT, MACHINE_ID_OFFSET, config.machine_id);

  bios_video_reset(machine, config.adapter == Adapter::mda ? 7 : 3);
}

void bios_iret(Machine&, Registers&) {}

void bios_timer_irq(Machine& machine, Registers&) {
  Memory& mem = machine.memory();
  const std::uint32_t address = linear(bda::SEGMENT, bda::TICK_COUNT);
  std::uint32_t ticks = mem.read16(address) | static_cast<std::uint32_t>(mem.read16(address + 2)) << 16;
  // The count steps from 0x1800AF straight to 0, and the midnight flag stays set until someone
  // else clears it.
  if (++ticks >= TICKS_PER_DAY) {
    ticks = 0;
    mem.write8(bda::SEGMENT, bda::MIDNIGHT, 1);
  }
  mem.write16(address, static_cast<std::uint16_t>(ticks));
  mem.write16(address + 2, static_cast<std::uint16_t>(ticks >> 16));
  Registers user;
  // The hook gets registers of its own and runs before the end-of-interrupt command, so this tick
  // still counts as in service meanwhile.
  machine.interrupt(0x1C, user);  // the user timer hook
  machine.out(0x20, 0x20);
}

void bios_keyboard_irq(Machine& machine, Registers&) {
  Memory& mem = machine.memory();
  const KeyPress key = machine.keyboard().latched();
  (void)machine.in(0x60);
  const std::uint16_t head = mem.read16(bda::SEGMENT, bda::KEYBOARD_HEAD);
  const std::uint16_t tail = mem.read16(bda::SEGMENT, bda::KEYBOARD_TAIL);
  // A tail of 3Ch steps to 3Eh, the end, and so wraps to 1Eh.
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next == bda::KEYBOARD_BUFFER_END) next = bda::KEYBOARD_BUFFER;
  if (next != head) {  // one slot always stays free: a full buffer holds 15 keys and drops the rest
    mem.write16(bda::SEGMENT, tail, static_cast<std::uint16_t>(key.scan << 8 | key.character));
    mem.write16(bda::SEGMENT, bda::KEYBOARD_TAIL, next);
  }
  machine.out(0x20, 0x20);
}

void bios_keyboard_service(Machine& machine, Registers& regs) {
  Memory& mem = machine.memory();
  // Function 0 may wait for a key, which can arrive only if the keyboard interrupt is let in.
  machine.sti();
  auto head = [&] { return mem.read16(bda::SEGMENT, bda::KEYBOARD_HEAD); };
  auto tail = [&] { return mem.read16(bda::SEGMENT, bda::KEYBOARD_TAIL); };
  switch (regs.ah()) {
    case 0x00: {
      while (head() == tail()) machine.idle_for_key();
      // With interrupts off, no key can come in between reading the word and moving the head past
      // it.
      machine.cli();
      const std::uint16_t at = head();
      regs.ax = mem.read16(bda::SEGMENT, at);
      std::uint16_t next = static_cast<std::uint16_t>(at + 2);
      if (next == bda::KEYBOARD_BUFFER_END) next = bda::KEYBOARD_BUFFER;
      mem.write16(bda::SEGMENT, bda::KEYBOARD_HEAD, next);
      machine.sti();
      break;
    }
    case 0x01:
      // Only a look: the head stays, so function 0 still finds the same key. When the ring is
      // empty, AX is left alone.
      regs.zero_flag = head() == tail();
      if (!regs.zero_flag) regs.ax = mem.read16(bda::SEGMENT, head());
      break;
    case 0x02:
      regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00) | mem.read8(bda::SEGMENT, bda::SHIFT_FLAGS));
      break;
    default:
      break;
  }
}

}  // namespace platform
