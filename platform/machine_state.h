#pragma once
#include <cstdint>

#include "platform/audio_sink.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic8259.h"
#include "platform/pit8253.h"
#include "platform/sn76496.h"
#include "platform/speaker.h"

namespace platform {

// A timed wait for a key that the foreground is in (Machine::idle_ticks_for_key):
// where it keeps the tick count's low word as it last saw it, and the passes
// it has left, one a change of the tick count.
struct TickWait {
  std::uint32_t last_tick = 0;    // a linear address
  std::uint16_t passes_left = 0;  // none: no timed wait
  bool operator==(const TickWait&) const = default;
};

// Everything of the machine that changes while it runs, as one value: its
// memory and devices, port 61h, the time and the processor's flags. What
// stays out is fixed at power-on (the configuration, the native routines) or
// is the wiring to the front end (the host, the bus observer, the audio
// sink). Running ahead is copying it out, running, and copying it back, so
// no device can be left out of the putting back; the == lets a test see
// that nothing moved. The devices' own sink pointers are part of them, and
// come back with them.
struct MachineState {
  Memory memory;
  Display display;
  Pit8253 pit;
  Pic8259 pic;
  Keyboard keyboard;
  SpeakerLine speaker;
  Sn76496 chip;
  AudioSource audio_source = AudioSource::speaker_line;
  std::uint8_t port61 = 0;

  std::uint64_t now = 0;
  std::uint64_t cpu_remainder = 0;  // cpu cycles not yet a whole timer cycle
  std::uint64_t irq0_seen_until = 0;
  bool interrupts_enabled = false;
  bool in_interrupt = false;
  bool switched_off = false;
  bool idling = false;
  bool waiting_for_key = false;
  TickWait tick_wait;

  bool operator==(const MachineState&) const = default;
};

}  // namespace platform
