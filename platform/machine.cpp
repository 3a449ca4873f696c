#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bios.h"
#include "platform/bios_data_area.h"

namespace platform {

namespace {
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

// Sees whether an interrupt run ahead sent anything but the end of interrupt
// (or, when its sound is heard ahead, anything but that and sound).
class PortWatch final : public BusObserver {
 public:
  explicit PortWatch(bool sound_heard) : sound_heard_(sound_heard) {}
  void port_out(std::uint64_t, std::uint16_t port, std::uint8_t value) override {
    if (port == 0x20 && value == 0x20) return;
    if (sound_heard_ && ((port >= 0x40 && port <= 0x43) || port == 0x61 || port == 0xC0)) return;
    spoke = true;
  }
  // The timer interrupt itself is no change; what its handler sends to the ports decides.
  void irq(std::uint64_t, int) override {}
  bool spoke = false;

 private:
  bool sound_heard_;
};
}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {}

void Machine::power_on() {
  state_.memory.clear();
  state_.memory.set_colour_adapter(config_.adapter == Adapter::cga);
  state_.display.power_on(config_.adapter);
  state_.pit.power_on(config_.timer_phase);
  state_.pic.power_on();
  state_.keyboard.power_on();
  state_.speaker.power_on_keeping_sink();
  state_.chip.power_on_keeping_sink();
  state_.now = 0;
  state_.cpu_remainder = 0;
  state_.irq0_seen_until = 0;
  state_.interrupts_enabled = false;
  state_.in_interrupt = false;
  state_.switched_off = false;
  natives_.clear();
  // The PCjr starts with bits 5 and 6 clear: its audio output carries the
  // speaker line, as the beeper does.
  state_.port61 = is_pcjr() ? 0x0C : 0x4C;
  state_.audio_source = AudioSource::speaker_line;
  if (audio_) audio_->outlets(is_pcjr() ? SoundOutlets::pcjr : SoundOutlets::pc_speaker);
  bios_post(*this);
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  if (observer_) observer_->port_out(state_.now, port, value);
  if (port == 0x20 || port == 0x21) {
    state_.pic.write(static_cast<std::uint8_t>(port), value);
  } else if (port >= 0x40 && port <= 0x43) {
    state_.speaker.sync(state_.pit, state_.now);
    state_.pit.write(static_cast<std::uint8_t>(port), value, state_.now);
    if (port == 0x40 || (port == 0x43 && (value >> 6) == 0)) state_.irq0_seen_until = state_.now;
    state_.speaker.changed(state_.pit, state_.now);
  } else if (port == 0x61) {
    state_.speaker.sync(state_.pit, state_.now);
    state_.port61 = value;
    if (is_pcjr()) select_audio_source(value);
    state_.pit.set_gate2(value & 0x01, state_.now);
    state_.speaker.set_data_enabled(value & 0x02);
    state_.speaker.changed(state_.pit, state_.now);
  } else if (port == 0xC0 && is_pcjr()) {
    state_.speaker.sync(state_.pit, state_.now);  // the sink hears every change in order of time
    state_.chip.write(value, state_.now);
  } else if (state_.display.owns(port)) {
    state_.display.write(port, value);
  }
}

void Machine::attach_audio(AudioSink* sink) {
  // The line as it stands now, told to whoever listened until now.
  state_.speaker.sync(state_.pit, state_.now);
  audio_ = sink;
  state_.speaker.attach(sink);
  state_.chip.attach(sink);
  if (!sink) return;
  sink->outlets(is_pcjr() ? SoundOutlets::pcjr : SoundOutlets::pc_speaker);
  if (is_pcjr()) sink->audio_source(state_.now, state_.audio_source);
  // A sink attached to a machine that has run for a while (one replayed in
  // silence, say) hears its outputs as they are now, a tone half played
  // included; one attached at power-on hears nothing here, all being off.
  if (state_.speaker.level()) sink->speaker_level(state_.now, true);
  if (!is_pcjr()) return;
  for (int channel = 0; channel < Sn76496::NOISE; ++channel)
    if (state_.chip.divisor(channel) != 0) sink->chip_divisor(state_.now, channel, state_.chip.divisor(channel));
  for (int channel = 0; channel < Sn76496::CHANNELS; ++channel)
    if (state_.chip.attenuation(channel) != Sn76496::SILENT)
      sink->chip_attenuation(state_.now, channel, state_.chip.attenuation(channel));
}

// Port 61h bits 6-5: 00 the speaker line, 11 the sound generator, else nothing.
void Machine::select_audio_source(std::uint8_t port61) {
  const unsigned bits = (port61 >> 5) & 0x03;
  const AudioSource source = bits == 0 ? AudioSource::speaker_line
                             : bits == 3 ? AudioSource::sound_chip
                                         : AudioSource::nothing;
  if (source == state_.audio_source) return;
  state_.audio_source = source;
  if (audio_) audio_->audio_source(state_.now, source);
}

std::uint8_t Machine::in(std::uint16_t port) {
  if (port == 0x20 || port == 0x21) return state_.pic.read(static_cast<std::uint8_t>(port));
  if (port >= 0x40 && port <= 0x42) return state_.pit.read(static_cast<std::uint8_t>(port), state_.now);
  if (port == 0x60) return state_.keyboard.latched().scan;
  if (port == 0x61) return state_.port61;
  if (state_.display.owns(port)) return state_.display.read(port, state_.now);
  return 0xFF;
}

void Machine::install_native(std::uint16_t segment, std::uint16_t offset, NativeRoutine routine) {
  // Keyed by linear address, so every segment:offset pair for the same byte finds the routine:
  // F000:FFF0 and FFFF:0000 both give FFFF0h.
  natives_[linear(segment, offset)] = routine;
}

void Machine::call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs) {
  const bool saved = state_.interrupts_enabled;
  state_.interrupts_enabled = false;  // as an interrupt gate does; IRET puts the flag back
  const auto it = natives_.find(linear(segment, offset));
  if (it != natives_.end()) it->second(*this, regs);
  state_.interrupts_enabled = saved;
}

void Machine::interrupt(std::uint8_t vector, Registers& regs) {
  const std::uint16_t offset = state_.memory.read16(0, static_cast<std::uint16_t>(vector * 4));
  const std::uint16_t segment = state_.memory.read16(0, static_cast<std::uint16_t>(vector * 4 + 2));
  call_far_as_interrupt(segment, offset, regs);
}

void Machine::hardware_interrupt(int irq) {
  state_.pic.acknowledge(irq);
  if (irq == 0 && observer_) observer_->irq(state_.now, 0);
  state_.in_interrupt = true;
  Registers regs;
  interrupt(static_cast<std::uint8_t>(0x08 + irq), regs);
  state_.in_interrupt = false;
}

std::uint64_t Machine::next_event() const {
  std::uint64_t next = std::min(state_.pit.next_irq0(state_.irq0_seen_until), state_.keyboard.next_delivery());
  if (host_) next = std::min(next, host_->next_host_cycle());
  return next;
}

void Machine::take_due_events() {
  for (;;) {
    if (state_.switched_off) throw PowerOff{};
    if (host_ && host_->next_host_cycle() <= state_.now) {
      host_->at_host_cycle(*this);
      continue;
    }
    const std::uint64_t edge = state_.pit.next_irq0(state_.irq0_seen_until);
    if (edge <= state_.now) {
      state_.irq0_seen_until = edge;
      state_.pic.request(0);
    }
    if (state_.keyboard.next_delivery() <= state_.now && !state_.pic.busy(1)) {
      state_.keyboard.deliver(state_.now);
      state_.pic.request(1);
    }
    if (state_.interrupts_enabled && !state_.in_interrupt) {
      const int irq = state_.pic.deliverable();
      if (irq >= 0) {
        hardware_interrupt(irq);
        continue;
      }
    }
    return;
  }
}

void Machine::run_until(std::uint64_t target) {
  for (;;) {
    take_due_events();
    if (state_.now >= target) return;
    state_.now = std::min(target, std::max(state_.now + 1, next_event()));
  }
}

void Machine::spin(std::uint64_t cpu_cycles) {
  const std::uint64_t total = state_.cpu_remainder + cpu_cycles;
  state_.cpu_remainder = total % CPU_CYCLES_PER_TIMER_CYCLE;
  run_until(state_.now + total / CPU_CYCLES_PER_TIMER_CYCLE);
}

void Machine::idle() {
  take_due_events();
  const std::uint64_t next = next_event();
  struct Idling {  // cleared however the wait ends, PowerOff included
    bool& flag;
    explicit Idling(bool& f) : flag(f) { flag = true; }
    ~Idling() { flag = false; }
  } idling{state_.idling};
  run_until(next == NEVER ? state_.now + 1 : std::max(next, state_.now + 1));
}

std::uint64_t Machine::quiet_until() const {
  if (!state_.idling || state_.in_interrupt) return state_.now;
  return std::max(state_.now, std::min(state_.pit.next_irq0(state_.irq0_seen_until), state_.keyboard.next_delivery()));
}

void Machine::idle_for_key() {
  const bool outer = state_.waiting_for_key;
  struct Waiting {  // cleared however the wait ends, PowerOff included
    bool& flag;
    bool was;
    ~Waiting() { flag = was; }
  } waiting{state_.waiting_for_key, outer};
  state_.waiting_for_key = true;
  idle();
}

bool Machine::idle_ticks_for_key(std::uint16_t segment, std::uint16_t offset, std::uint16_t passes) {
  if (passes == 0) return false;
  flush_keyboard_buffer();
  state_.tick_wait = {linear(segment, offset), passes};
  struct Waiting {  // over however the wait ends, PowerOff included
    TickWait& wait;
    ~Waiting() { wait = {}; }
  } waiting{state_.tick_wait};
  for (;;) {
    if (const auto key = tick_wait_step()) return *key;
    idle();
  }
}

std::optional<bool> Machine::tick_wait_step() {
  TickWait& wait = state_.tick_wait;
  const std::uint16_t tick = state_.memory.read16(bda::SEGMENT, bda::TICK_COUNT);
  if (tick == state_.memory.read16(wait.last_tick)) return std::nullopt;
  state_.memory.write16(wait.last_tick, tick);
  Registers regs;
  regs.ax = 0x0100;  // is a key waiting?
  interrupt(0x16, regs);
  if (!regs.zero_flag || --wait.passes_left == 0) {
    wait = {};
    return !regs.zero_flag;
  }
  flush_keyboard_buffer();  // the next pass's
  return std::nullopt;
}

void Machine::flush_keyboard_buffer() {
  cli();  // the keyboard interrupt never sees one word changed and the other not
  state_.memory.write16(bda::SEGMENT, bda::KEYBOARD_HEAD, bda::KEYBOARD_BUFFER);
  state_.memory.write16(bda::SEGMENT, bda::KEYBOARD_TAIL, bda::KEYBOARD_BUFFER);
  sti();
}

// Runs ahead: the interrupts are run on the machine itself, its state saved
// first and put back after, whole. A look is taken at a host moment of an
// idle(), which ends there: what else falls due this cycle is taken first,
// and then, in a timed wait, the foreground looks at the tick count, as it
// does after every interrupt.
std::uint64_t Machine::look_ahead(std::uint64_t limit, AudioSink* hear) {
  if (!waiting_for_key()) return state_.now;
  limit = std::min(limit, state_.keyboard.next_delivery());
  const bool timed = state_.tick_wait.passes_left != 0;
  if (!timed && state_.pit.next_irq0(state_.irq0_seen_until) >= limit) return std::max(limit, state_.now);

  if (!run_ahead_saved_) run_ahead_saved_ = std::make_unique<MachineState>();
  const MachineState& saved = *run_ahead_saved_;
  *run_ahead_saved_ = state_;
  AudioSink* const audio = audio_;
  Host* const host = host_;
  BusObserver* const observer = observer_;

  PortWatch watch(hear != nullptr);
  state_.speaker.attach(hear);
  state_.chip.attach(hear);
  audio_ = hear;
  host_ = nullptr;
  observer_ = &watch;
  const Display::ShownMemory shown = state_.display.shown_memory();
  std::uint64_t found = std::max(limit, state_.now);
  for (;;) {
    take_due_events();
    // The shown memory may lie elsewhere once the display's registers change,
    // and that is a change in itself. A timed wait's end gives the program
    // back its foreground, which may then do anything.
    if (watch.spoke || state_.display.register_generation() != saved.display.register_generation() ||
        std::memcmp(state_.memory.storage(shown.base), saved.memory.storage(shown.base), shown.size) != 0 ||
        (timed && tick_wait_step().has_value())) {
      found = state_.now;
      break;
    }
    const std::uint64_t edge = state_.pit.next_irq0(state_.irq0_seen_until);
    if (edge >= limit) break;
    state_.now = edge;
  }
  if (hear) state_.speaker.sync(state_.pit, found);

  state_ = saved;
  audio_ = audio;
  host_ = host;
  observer_ = observer;
  return found;
}

}  // namespace platform
