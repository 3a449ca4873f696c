#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bios.h"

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
  void irq(std::uint64_t, int) override {}
  bool spoke = false;

 private:
  bool sound_heard_;
};
}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {}

void Machine::power_on() {
  memory_.clear();
  memory_.set_colour_adapter(config_.adapter == Adapter::cga);
  display_.power_on(config_.adapter);
  pit_.power_on(config_.timer_phase);
  pic_.power_on();
  keyboard_.power_on();
  speaker_.power_on_keeping_sink();
  chip_.power_on_keeping_sink();
  now_ = 0;
  cpu_remainder_ = 0;
  irq0_seen_until_ = 0;
  interrupts_enabled_ = false;
  in_interrupt_ = false;
  switched_off_ = false;
  natives_.clear();
  // The PCjr starts with bits 5 and 6 clear: its audio output carries the
  // speaker line, as the beeper does.
  port61_ = is_pcjr() ? 0x0C : 0x4C;
  audio_source_ = AudioSource::speaker_line;
  if (audio_) audio_->outlets(is_pcjr() ? SoundOutlets::pcjr : SoundOutlets::pc_speaker);
  bios_post(*this);
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  if (observer_) observer_->port_out(now_, port, value);
  if (port == 0x20 || port == 0x21) {
    pic_.write(static_cast<std::uint8_t>(port), value);
  } else if (port >= 0x40 && port <= 0x43) {
    speaker_.sync(pit_, now_);
    pit_.write(static_cast<std::uint8_t>(port), value, now_);
    if (port == 0x40 || (port == 0x43 && (value >> 6) == 0)) irq0_seen_until_ = now_;
    speaker_.changed(pit_, now_);
  } else if (port == 0x61) {
    speaker_.sync(pit_, now_);
    port61_ = value;
    if (is_pcjr()) select_audio_source(value);
    pit_.set_gate2(value & 0x01, now_);
    speaker_.set_data_enabled(value & 0x02);
    speaker_.changed(pit_, now_);
  } else if (port == 0xC0 && is_pcjr()) {
    speaker_.sync(pit_, now_);  // the sink hears every change in order of time
    chip_.write(value, now_);
  } else if (display_.owns(port)) {
    display_.write(port, value);
  }
}

void Machine::attach_audio(AudioSink* sink) {
  // The line as it stands now, told to whoever listened until now.
  speaker_.sync(pit_, now_);
  audio_ = sink;
  speaker_.attach(sink);
  chip_.attach(sink);
  if (!sink) return;
  sink->outlets(is_pcjr() ? SoundOutlets::pcjr : SoundOutlets::pc_speaker);
  if (is_pcjr()) sink->audio_source(now_, audio_source_);
  // A sink attached to a machine that has run for a while (one replayed in
  // silence, say) hears its outputs as they are now, a tone half played
  // included; one attached at power-on hears nothing here, all being off.
  if (speaker_.level()) sink->speaker_level(now_, true);
  if (!is_pcjr()) return;
  for (int channel = 0; channel < Sn76496::NOISE; ++channel)
    if (chip_.divisor(channel) != 0) sink->chip_divisor(now_, channel, chip_.divisor(channel));
  for (int channel = 0; channel < Sn76496::CHANNELS; ++channel)
    if (chip_.attenuation(channel) != Sn76496::SILENT) sink->chip_attenuation(now_, channel, chip_.attenuation(channel));
}

// Port 61h bits 6-5: 00 the speaker line, 11 the sound generator, else nothing.
void Machine::select_audio_source(std::uint8_t port61) {
  const unsigned bits = (port61 >> 5) & 0x03;
  const AudioSource source = bits == 0 ? AudioSource::speaker_line
                             : bits == 3 ? AudioSource::sound_chip
                                         : AudioSource::nothing;
  if (source == audio_source_) return;
  audio_source_ = source;
  if (audio_) audio_->audio_source(now_, source);
}

std::uint8_t Machine::in(std::uint16_t port) {
  if (port == 0x20 || port == 0x21) return pic_.read(static_cast<std::uint8_t>(port));
  if (port >= 0x40 && port <= 0x42) return pit_.read(static_cast<std::uint8_t>(port), now_);
  if (port == 0x60) return keyboard_.latched().scan;
  if (port == 0x61) return port61_;
  if (display_.owns(port)) return display_.read(port, now_);
  return 0xFF;
}

void Machine::install_native(std::uint16_t segment, std::uint16_t offset, NativeRoutine routine) {
  natives_[linear(segment, offset)] = routine;
}

void Machine::call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs) {
  const bool saved = interrupts_enabled_;
  interrupts_enabled_ = false;  // as an interrupt gate does; IRET puts the flag back
  const auto it = natives_.find(linear(segment, offset));
  if (it != natives_.end()) it->second(*this, regs);
  interrupts_enabled_ = saved;
}

void Machine::interrupt(std::uint8_t vector, Registers& regs) {
  const std::uint16_t offset = memory_.read16(0, static_cast<std::uint16_t>(vector * 4));
  const std::uint16_t segment = memory_.read16(0, static_cast<std::uint16_t>(vector * 4 + 2));
  call_far_as_interrupt(segment, offset, regs);
}

void Machine::hardware_interrupt(int irq) {
  pic_.acknowledge(irq);
  if (irq == 0 && observer_) observer_->irq(now_, 0);
  in_interrupt_ = true;
  Registers regs;
  interrupt(static_cast<std::uint8_t>(0x08 + irq), regs);
  in_interrupt_ = false;
}

std::uint64_t Machine::next_event() const {
  std::uint64_t next = std::min(pit_.next_irq0(irq0_seen_until_), keyboard_.next_delivery());
  if (host_) next = std::min(next, host_->next_host_cycle());
  return next;
}

void Machine::take_due_events() {
  for (;;) {
    if (switched_off_) throw PowerOff{};
    if (host_ && host_->next_host_cycle() <= now_) {
      host_->at_host_cycle(*this);
      continue;
    }
    const std::uint64_t edge = pit_.next_irq0(irq0_seen_until_);
    if (edge <= now_) {
      irq0_seen_until_ = edge;
      pic_.request(0);
    }
    if (keyboard_.next_delivery() <= now_ && !pic_.busy(1)) {
      keyboard_.deliver(now_);
      pic_.request(1);
    }
    if (interrupts_enabled_ && !in_interrupt_) {
      const int irq = pic_.deliverable();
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
    if (now_ >= target) return;
    now_ = std::min(target, std::max(now_ + 1, next_event()));
  }
}

void Machine::spin(std::uint64_t cpu_cycles) {
  const std::uint64_t total = cpu_remainder_ + cpu_cycles;
  cpu_remainder_ = total % CPU_CYCLES_PER_TIMER_CYCLE;
  run_until(now_ + total / CPU_CYCLES_PER_TIMER_CYCLE);
}

void Machine::idle() {
  take_due_events();
  const std::uint64_t next = next_event();
  struct Idling {  // cleared however the wait ends, PowerOff included
    bool& flag;
    explicit Idling(bool& f) : flag(f) { flag = true; }
    ~Idling() { flag = false; }
  } idling{idling_};
  run_until(next == NEVER ? now_ + 1 : std::max(next, now_ + 1));
}

std::uint64_t Machine::quiet_until() const {
  if (!idling_ || in_interrupt_) return now_;
  return std::max(now_, std::min(pit_.next_irq0(irq0_seen_until_), keyboard_.next_delivery()));
}

void Machine::idle_for_key() {
  const bool outer = waiting_for_key_;
  struct Waiting {  // cleared however the wait ends, PowerOff included
    bool& flag;
    bool was;
    ~Waiting() { flag = was; }
  } waiting{waiting_for_key_, outer};
  waiting_for_key_ = true;
  idle();
}

std::uint64_t Machine::look_ahead(std::uint64_t limit, AudioSink* hear) {
  if (!waiting_for_key()) return hear ? now_ : quiet_until();
  limit = std::min(limit, keyboard_.next_delivery());
  if (pit_.next_irq0(irq0_seen_until_) >= limit) return std::max(limit, now_);

  // Everything an interrupt handler can change, but the keyboard, which no
  // interrupt before the next delivery touches.
  if (!look_ahead_memory_) look_ahead_memory_ = std::make_unique<Memory>();
  *look_ahead_memory_ = memory_;
  const Pit8253 pit = pit_;
  const Pic8259 pic = pic_;
  const SpeakerLine speaker = speaker_;
  const Sn76496 chip = chip_;
  const Display display = display_;
  const std::uint8_t port61 = port61_;
  const AudioSource audio_source = audio_source_;
  const std::uint64_t now = now_, cpu_remainder = cpu_remainder_, irq0_seen_until = irq0_seen_until_;
  const bool interrupts_enabled = interrupts_enabled_, in_interrupt = in_interrupt_, idling = idling_;
  AudioSink* const audio = audio_;
  Host* const host = host_;
  BusObserver* const observer = observer_;

  PortWatch watch(hear != nullptr);
  speaker_.attach(hear);
  chip_.attach(hear);
  audio_ = hear;
  host_ = nullptr;
  observer_ = &watch;
  const Display::ShownMemory shown = display_.shown_memory();
  std::uint64_t found = limit;
  for (;;) {
    const std::uint64_t edge = pit_.next_irq0(irq0_seen_until_);
    if (edge >= limit) break;
    now_ = edge;
    take_due_events();
    // The shown memory may lie elsewhere once the display's registers change,
    // and that is a change in itself.
    if (watch.spoke || display_.register_generation() != display.register_generation() ||
        std::memcmp(memory_.storage(shown.base), look_ahead_memory_->storage(shown.base), shown.size) != 0) {
      found = edge;
      break;
    }
  }
  if (hear) speaker_.sync(pit_, found);

  memory_ = *look_ahead_memory_;
  pit_ = pit;
  pic_ = pic;
  speaker_ = speaker;
  chip_ = chip;
  display_ = display;
  port61_ = port61;
  audio_source_ = audio_source;
  now_ = now;
  cpu_remainder_ = cpu_remainder;
  irq0_seen_until_ = irq0_seen_until;
  interrupts_enabled_ = interrupts_enabled;
  in_interrupt_ = in_interrupt;
  idling_ = idling;
  audio_ = audio;
  host_ = host;
  observer_ = observer;
  return found;
}

}  // namespace platform
