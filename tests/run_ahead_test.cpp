// Looking ahead runs the machine ahead and puts it back: under every
// condition a front end looks ahead in, the machine's state is the same
// after each look as before it, and the two looks answer alike when there
// is nothing to look ahead through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "start_up/start_up.h"

namespace {

using platform::Machine;
using platform::MachineState;

constexpr std::uint64_t TICK = 65536;
constexpr std::uint64_t SECOND = platform::TIMER_HZ;

class Deaf final : public platform::AudioSink {
 public:
  void speaker_level(std::uint64_t, bool) override {}
};

// The parts of two states that differ, to say what a look ahead left moved.
std::string moved(const MachineState& a, const MachineState& b) {
  std::string parts;
  const auto part = [&parts](const char* name, bool same) {
    if (!same) parts += std::string(" ") + name;
  };
  part("memory", a.memory == b.memory);
  part("display", a.display == b.display);
  part("8253", a.pit == b.pit);
  part("8259", a.pic == b.pic);
  part("keyboard", a.keyboard == b.keyboard);
  part("speaker line", a.speaker == b.speaker);
  part("sound generator", a.chip == b.chip);
  if (parts.empty()) parts = " port 61h, the audio source, the time or the flags";
  return parts;
}

// The devices as the machine's own accessors show them: should one of them
// ever live outside MachineState, and so outside the putting back, these
// still see it move.
struct Shown {
  platform::Pit8253 pit;
  platform::Pic8259 pic;
  platform::Display display;
  platform::Sn76496 chip;
  std::uint8_t port61;
  std::uint64_t now;
  bool interrupts_enabled;
  bool operator==(const Shown&) const = default;
};
Shown shown(const Machine& m) {
  return {m.pit(), m.pic(), m.display(), m.sound_chip(), m.port61(), m.now(), m.interrupts_enabled()};
}

struct Press {
  std::uint64_t at;
  platform::KeyPress key;
  std::uint64_t reaches_in = 0;  // cycles on from `at` before it reaches the PC
};

// At a moment every third of a tick from `from` to `to`, looks ahead both
// ways and checks that nothing moved; presses its keys on the way and
// switches the machine off at `to`.
class Checking final : public platform::Host {
 public:
  Checking(std::uint64_t from, std::uint64_t to, std::vector<Press> presses)
      : from_(from), to_(to), presses_(std::move(presses)) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(Machine& m) override {
    const std::uint64_t now = m.now();
    for (const Press& p : presses_)
      if (p.at == now) m.keyboard().press(p.key, now + p.reaches_in);
    if (now >= to_) {
      m.switch_off();
      return;
    }
    if (now >= from_) look(m);
    next_ = std::max(now + 1, now >= from_ ? now + TICK / 3 : from_);
    for (const Press& p : presses_)
      if (p.at > now) next_ = std::min(next_, p.at);
    next_ = std::min(next_, to_);
  }

  int looks = 0, waiting = 0, ran_ahead = 0;

 private:
  void look(Machine& m) {
    const std::uint64_t now = m.now();
    const bool waits = m.waiting_for_key();
    if (!before_) before_ = std::make_unique<MachineState>();
    *before_ = m.state();
    const Shown seen = shown(m);
    const std::uint64_t unchanged = m.unchanged_until(now + SECOND);
    EXPECT_TRUE(m.state() == *before_) << "unchanged_until at " << now << " moved the" << moved(m.state(), *before_);
    EXPECT_TRUE(shown(m) == seen) << "unchanged_until at " << now;
    Deaf hear;
    const std::uint64_t heard = m.heard_ahead_until(now + SECOND / 4, hear);
    EXPECT_TRUE(m.state() == *before_) << "heard_ahead_until at " << now << " moved the" << moved(m.state(), *before_);
    EXPECT_TRUE(shown(m) == seen) << "heard_ahead_until at " << now;
    ++looks;
    if (!waits) {
      EXPECT_EQ(unchanged, now);
      EXPECT_EQ(heard, now);
      return;
    }
    ++waiting;
    EXPECT_GE(unchanged, now);
    EXPECT_GE(heard, now);
    // A tick before the key and the limit: the interrupts were run ahead.
    const MachineState& s = m.state();
    ran_ahead += s.pit.next_irq0(s.irq0_seen_until) < std::min(now + SECOND / 4, s.keyboard.next_delivery());
  }

  std::uint64_t from_, to_;
  std::vector<Press> presses_;
  std::uint64_t next_ = 0;
  std::unique_ptr<MachineState> before_;
};

enum class Runs {
  program,                 // the program from power-on
  key_read,                // the BIOS's key read, nothing else
  key_read_timer_masked,   // the same with the timer's interrupt masked at the 8259
  key_read_ticks_drawing,  // the same with a timer hook that draws and recolours at every tick
  busy,                    // a busy loop of the foreground
};

// A user timer hook that a person would notice at every tick.
void drawing_hook(Machine& m, platform::Registers&) {
  const auto count = static_cast<std::uint8_t>(m.memory().read8(0xB800, 0x0100) + 1);
  m.memory().write8(0xB800, 0x0100, count);
  m.out(0x3D9, count & 0x0F);
}

void run(Machine& m, Runs runs) {
  m.power_on();
  try {
    if (runs == Runs::program) {
      bobblekin::run_program(m);
      return;
    }
    m.sti();
    if (runs == Runs::busy)
      for (;;) m.spin(1000);
    if (runs == Runs::key_read_timer_masked) m.out(0x21, 0x01);
    if (runs == Runs::key_read_ticks_drawing) {
      m.install_native(0x5000, 0x0100, drawing_hook);
      m.memory().write16(0, 0x1C * 4, 0x0100);
      m.memory().write16(0, 0x1C * 4 + 2, 0x5000);
    }
    for (;;) {
      platform::Registers r;
      r.ax = 0x0000;  // read a key, waiting for it
      m.interrupt(0x16, r);
    }
  } catch (const platform::PowerOff&) {
  }
}

TEST(RunAhead, EveryLookAheadLeavesTheMachinesStateAsItWas) {
  constexpr platform::KeyPress SPACE{' ', 0x39}, Y{'y', 0x15}, N{'n', 0x31};
  struct Case {
    const char* name;
    std::uint8_t machine_id;
    Runs runs;
    std::uint64_t from, to;  // the moments looked ahead at
    std::vector<Press> presses;
    bool waits;  // the machine waits for a key at some of them
  };
  const Case cases[] = {
      {"the title counting its ticks, PC", platform::PC_MACHINE_ID, Runs::program, SECOND / 5, SECOND, {}, true},
      {"a key on its way to the title's wait, PCjr", platform::PCJR_MACHINE_ID, Runs::program, SECOND / 5,
       2 * SECOND, {{SECOND / 2, SPACE, TICK / 2}}, true},
      {"the title tune under the first question, PC", platform::PC_MACHINE_ID, Runs::program, SECOND + SECOND / 5,
       4 * SECOND, {{SECOND, SPACE}}, true},
      {"the title tune under the first question, PCjr", platform::PCJR_MACHINE_ID, Runs::program,
       SECOND + SECOND / 5, 4 * SECOND, {{SECOND, SPACE}}, true},
      {"a key on its way to the question, PCjr", platform::PCJR_MACHINE_ID, Runs::program, SECOND + SECOND / 5,
       4 * SECOND, {{SECOND, SPACE}, {2 * SECOND, Y, 5 * TICK / 2}}, true},
      {"the Build screen, PC", platform::PC_MACHINE_ID, Runs::program, 10 * SECOND + SECOND / 2, 13 * SECOND,
       {{SECOND, SPACE}, {2 * SECOND, Y}, {2 * SECOND + SECOND / 10, N}}, true},
      {"a key read with the timer masked, PC", platform::PC_MACHINE_ID, Runs::key_read_timer_masked, 1, 3 * TICK,
       {}, true},
      {"a key read with the timer masked, PCjr", platform::PCJR_MACHINE_ID, Runs::key_read_timer_masked, 1,
       3 * TICK, {}, true},
      {"a key read as keys come, PC", platform::PC_MACHINE_ID, Runs::key_read, 1, 20 * TICK,
       {{TICK, Y, 2 * TICK}, {5 * TICK, N}, {5 * TICK, Y}}, true},
      {"a key read under a timer hook that draws, PCjr", platform::PCJR_MACHINE_ID, Runs::key_read_ticks_drawing, 1,
       10 * TICK, {}, true},
      {"a busy foreground, PC", platform::PC_MACHINE_ID, Runs::busy, 1, 5 * TICK, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = std::make_unique<Machine>(platform::MachineConfig{c.machine_id});
    Checking checking(c.from, c.to, c.presses);
    Deaf sink;
    m->attach_host(&checking);
    m->attach_audio(&sink);
    run(*m, c.runs);
    EXPECT_GT(checking.looks, 5);
    if (c.waits) {
      EXPECT_GT(checking.waiting, 0);
      EXPECT_GT(checking.ran_ahead, 0) << "no look ran any interrupt ahead";
    } else {
      EXPECT_EQ(checking.waiting, 0);
    }
  }
}

}  // namespace
