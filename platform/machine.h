#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "platform/machine_state.h"
#include "platform/registers.h"

namespace platform {

inline constexpr std::uint8_t PC_MACHINE_ID = 0xFF;
inline constexpr std::uint8_t PCJR_MACHINE_ID = 0xFD;

struct MachineConfig {
  std::uint8_t machine_id = PC_MACHINE_ID;  // the byte at F000:FFFEh
  Adapter adapter = Adapter::cga;
  std::uint16_t timer_phase = 0;            // channel 0's count at power-on
};

// Raised at a wait when the machine is switched off; it unwinds whatever runs.
struct PowerOff {};

class Machine;

// A front end, seen from the machine: it is called at the moments it asks for
// while virtual time passes, and may press keys or switch the machine off then.
class Host {
 public:
  virtual ~Host() = default;
  virtual std::uint64_t next_host_cycle() = 0;
  virtual void at_host_cycle(Machine& machine) = 0;
};

// Watches the buses: every port output and every timer interrupt.
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) = 0;
  virtual void irq(std::uint64_t cycle, int irq) = 0;
};

// Code that runs natively at an address of the machine, as firmware routines
// and interrupt handlers do.
using NativeRoutine = void (*)(Machine&, Registers&);

// Holds its 1 MiB of memory inside: make it on the heap, not on the stack.
class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Power-on: devices reset, then the firmware's self test fills the vector
  // table and the BIOS data area.
  void power_on();
  const MachineConfig& config() const { return config_; }

  Memory& memory() { return state_.memory; }
  const Memory& memory() const { return state_.memory; }
  Display& display() { return state_.display; }
  const Display& display() const { return state_.display; }
  const Pit8253& pit() const { return state_.pit; }
  const Pic8259& pic() const { return state_.pic; }
  Keyboard& keyboard() { return state_.keyboard; }
  std::uint8_t port61() const { return state_.port61; }
  // The PCjr's sound generator at port C0h; the PC has none, and its
  // registers then stay as at power-on.
  const Sn76496& sound_chip() const { return state_.chip; }
  bool is_pcjr() const { return config_.machine_id == PCJR_MACHINE_ID; }
  // What one pass of a counted busy loop (a decrement and a taken branch)
  // costs this machine's processor, in its clock cycles: 17 on the PC; the
  // PCjr's 8088 waits on the memory it shares with the display, and the same
  // pass takes 38 there. Every counted loop of the program is charged this.
  std::uint64_t busy_loop_pass_cycles() const { return is_pcjr() ? 38 : 17; }

  std::uint64_t now() const { return state_.now; }

  // The I/O bus.
  void out(std::uint16_t port, std::uint8_t value);
  std::uint8_t in(std::uint16_t port);

  // The processor's side: the interrupt flag, software interrupts, far calls.
  void cli() { state_.interrupts_enabled = false; }
  void sti() { state_.interrupts_enabled = true; }
  bool interrupts_enabled() const { return state_.interrupts_enabled; }
  void interrupt(std::uint8_t vector, Registers& regs);
  // Calls the routine at seg:off the way an interrupt would (flags pushed).
  void call_far_as_interrupt(std::uint16_t segment, std::uint16_t offset, Registers& regs);
  void install_native(std::uint16_t segment, std::uint16_t offset, NativeRoutine routine);

  // Time passes only here. A busy loop of the foreground: interrupts that
  // fall due meanwhile are taken.
  void spin(std::uint64_t cpu_cycles);
  // The foreground idles until something happens (an interrupt or the host).
  void idle();
  // idle() for a foreground that only waits for a key to come into the
  // keyboard buffer (the BIOS's key read): until the next key delivery only
  // the interrupts can change anything, which lets a front end run them
  // ahead (see unchanged_until).
  void idle_for_key();
  // A wait for a key through up to `passes` changes of the BIOS tick count's
  // low word, one a pass, for a foreground that keeps the word as it last saw
  // it at segment:offset: at the start of each pass the keyboard buffer is
  // emptied; a pass ends when the word differs from the one kept there,
  // which is then kept in its place, and the wait ends there if a key is
  // waiting (the BIOS's test, INT 16h 01h). Returns whether it ended on a key, which is
  // left in the buffer. The machine runs the foreground's part itself, so
  // that a front end can look ahead through it too, up to where the wait
  // ends (see unchanged_until).
  bool idle_ticks_for_key(std::uint16_t segment, std::uint16_t offset, std::uint16_t passes);

  // Looking ahead, for a front end that would sleep or make sound ahead:
  // quiet_until, waiting_for_key, unchanged_until and heard_ahead_until. Each
  // answer is exact, and none of them moves the machine (state() is equal
  // before and after).
  //
  // The cycle before which nothing but the host can change anything: while
  // the foreground waits in idle() (for a key, or for a tick it counts), the
  // next timer interrupt or key delivery, whichever is first; while it runs
  // or an interrupt is being taken, now(). Nothing is run to answer it.
  std::uint64_t quiet_until() const;
  // The foreground waits in idle_for_key() or idle_ticks_for_key(), the
  // machine is on, and the wait has not ended this cycle: there is nothing
  // but the interrupts to run until a key (and, in a timed wait, what the
  // machine does for the foreground at each tick), and unchanged_until() and
  // heard_ahead_until() can look ahead through them. When it does not, both
  // answer now().
  bool waiting_for_key() const {
    return (state_.waiting_for_key || state_.tick_wait.passes_left != 0) && !state_.switched_off &&
           quiet_until() > state_.now;
  }
  // While waiting_for_key(): the cycle of the first timer interrupt before
  // `limit` that does more than keep count in memory (that changes the
  // screen, or sends anything to a port but the end of the interrupt) or
  // that ends a timed wait, or of the next key delivery, or `limit`,
  // whichever comes first; never less than now(). The interrupts (and a
  // timed wait's steps) are run ahead on the machine as it is (its state
  // copied out first and copied back after, with the host, the bus observer
  // and the audio sink detached meanwhile), so the answer is exact: the same
  // code on the same state does the same when the time comes, unless a key
  // comes first. Otherwise now(); a front end that would sleep
  // anyway to the next tick asks quiet_until() then.
  std::uint64_t unchanged_until(std::uint64_t limit) { return look_ahead(limit, nullptr); }
  // unchanged_until() for a front end that makes sound ahead: what the
  // interrupts run ahead send to the timer, port 61h and the sound generator
  // is heard by `hear` (a copy of the front end's own sink, say) and is no
  // change. `hear` has heard everything before the cycle returned, the
  // speaker line included; what it heard from that cycle on may still not
  // come, if a key comes first. Otherwise now(), and `hear` hears nothing.
  std::uint64_t heard_ahead_until(std::uint64_t limit, AudioSink& hear) { return look_ahead(limit, &hear); }
  // All of the machine that changes as it runs (see MachineState): equal
  // before and after any of the calls above.
  const MachineState& state() const { return state_; }

  // Keys from a front end: pressed now, reaching the PC through the keyboard.
  void press_key(KeyPress key) { state_.keyboard.press(key, state_.now); }
  // From a front end, at a host moment: raises PowerOff at the current wait.
  void switch_off() { state_.switched_off = true; }
  bool switched_off() const { return state_.switched_off; }

  void attach_host(Host* host) { host_ = host; }
  // The sink hears which machine this is and, on the PCjr, what its audio
  // output carries now; and whatever of the speaker line and the sound
  // generator is not off, as it is now.
  void attach_audio(AudioSink* sink);
  void attach_observer(BusObserver* observer) { observer_ = observer; }
  // Brings the audio sink up to date with the speaker line at `now`.
  void sync_audio() { state_.speaker.sync(state_.pit, state_.now); }

 private:
  void run_until(std::uint64_t target);
  std::uint64_t look_ahead(std::uint64_t limit, AudioSink* hear);
  // The foreground's part of a timed wait, each time it looks at the tick
  // count: nothing while the wait goes on; once it is over, whether it ended
  // on a key.
  std::optional<bool> tick_wait_step();
  void flush_keyboard_buffer();
  void take_due_events();
  std::uint64_t next_event() const;
  void hardware_interrupt(int irq);
  void select_audio_source(std::uint8_t port61);

  MachineConfig config_;
  MachineState state_;
  std::unique_ptr<MachineState> run_ahead_saved_;  // made at the first look ahead, kept for the next
  AudioSink* audio_ = nullptr;

  std::unordered_map<std::uint32_t, NativeRoutine> natives_;
  Host* host_ = nullptr;
  BusObserver* observer_ = nullptr;
};

}  // namespace platform
