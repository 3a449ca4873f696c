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

  bool operator==(const MachineState&) const = default;
};

}  // namespace platform
