// The emulated PC on its own, without the program: the 8253's counters and
// interrupt timing, channel 2 on the speaker line, the 8259's end of
// interrupt, the BIOS keyboard buffer and INT 16h, and the INT 10h services
// the program leans on (teletype, scrolling, palette and background).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/bios_data_area.h"
#include "platform/clock.h"
#include "platform/font8x8.h"
#include "platform/machine.h"
#include "tests/bus_recorder.h"

namespace {

using platform::Machine;
using platform::Registers;
namespace bda = platform::bda;

constexpr std::uint64_t TICK = 65536;

std::unique_ptr<Machine> powered_on(platform::MachineConfig config = {}) {
  auto m = std::make_unique<Machine>(config);
  m->power_on();
  return m;
}

// Lets `cycles` timer cycles pass in a busy loop of the foreground.
void pass(Machine& m, std::uint64_t cycles) { m.spin(cycles * platform::CPU_CYCLES_PER_TIMER_CYCLE); }

using Bus = test::BusRecorder;

class SpeakerEdges final : public platform::AudioSink {
 public:
  void speaker_level(std::uint64_t cycle, bool high) override { edges.emplace_back(cycle, high); }
  std::vector<std::pair<std::uint64_t, bool>> edges;
};

std::uint16_t latched_count(Machine& m, std::uint16_t channel_port = 0x40) {
  m.out(0x43, static_cast<std::uint8_t>((channel_port - 0x40) << 6));  // counter latch command
  const std::uint8_t low = m.in(channel_port);
  const std::uint8_t high = m.in(channel_port);
  return static_cast<std::uint16_t>(high << 8 | low);
}

void program_channel0(Machine& m, std::uint16_t reload) {
  m.out(0x43, 0x36);
  m.out(0x40, static_cast<std::uint8_t>(reload));
  m.out(0x40, static_cast<std::uint8_t>(reload >> 8));
}

// ---------------------------------------------------------------- 8253

TEST(Pit8253Counter, ReadsThePowerOnPhaseAndFallsByTwoEachCycle) {
  for (std::uint16_t phase : {0x1234, 0x8000, 0xFFFE, 0x0002}) {
    platform::MachineConfig config;
    config.timer_phase = phase;
    auto m = powered_on(config);
    EXPECT_EQ(latched_count(*m), phase) << std::hex << phase;
    pass(*m, 1);
    EXPECT_EQ(latched_count(*m), static_cast<std::uint16_t>(phase - 2)) << std::hex << phase;
  }
  // Phase 0x1234 again: 0x100 cycles later the count has fallen by 0x200.
  platform::MachineConfig config;
  config.timer_phase = 0x1234;
  auto m = powered_on(config);
  pass(*m, 0x100);
  EXPECT_EQ(latched_count(*m), 0x1034);
}

TEST(Pit8253Counter, LatchHoldsItsValueUntilBothBytesAreRead) {
  platform::MachineConfig config;
  config.timer_phase = 0x4000;
  auto m = powered_on(config);
  m->out(0x43, 0x00);
  pass(*m, 500);
  const std::uint8_t low = m->in(0x40);
  pass(*m, 500);
  const std::uint8_t high = m->in(0x40);
  EXPECT_EQ(high << 8 | low, 0x4000);
  // The latch is spent: the next reads follow the running count, low byte first.
  const std::uint16_t running = static_cast<std::uint16_t>(m->in(0x40) | m->in(0x40) << 8);
  EXPECT_EQ(running, 0x4000 - 2 * 1000);
}

TEST(Pit8253Counter, PowerOnTickComesEvery65536CyclesWithTheCountRestarting) {
  for (std::uint16_t phase : {0, 2, 0x7FFE, 0x8000, 0xC350, 0xFFFE}) {
    platform::MachineConfig config;
    config.timer_phase = phase;
    auto m = powered_on(config);
    Bus bus(*m);
    m->sti();
    pass(*m, 4 * TICK + 10);
    ASSERT_EQ(bus.irqs().size(), 4u) << phase;
    EXPECT_GT(bus.irqs()[0], 0u);
    EXPECT_LE(bus.irqs()[0], TICK);
    for (std::size_t i = 1; i < bus.irqs().size(); ++i) EXPECT_EQ(bus.irqs()[i] - bus.irqs()[i - 1], TICK) << phase;
  }
  // The interrupt is the counter's rising edge: the count starts over there.
  auto m = powered_on();
  Bus bus(*m);
  m->sti();
  pass(*m, TICK + 1);
  ASSERT_EQ(bus.irqs(), std::vector<std::uint64_t>{TICK});
  EXPECT_EQ(latched_count(*m), 0xFFFE);
}

TEST(Pit8253Counter, ReprogrammedChannel0SetsTheInterruptPeriodFromTheHighByte) {
  auto m = powered_on();
  Bus bus(*m);
  m->sti();
  pass(*m, 1000);
  const std::uint64_t start = m->now();
  program_channel0(*m, 0x5900);  // 22,784 cycles: the music driver's sort of rate
  pass(*m, 5 * 0x5900 + 1);
  ASSERT_EQ(bus.irqs().size(), 5u);
  for (std::size_t i = 0; i < bus.irqs().size(); ++i) EXPECT_EQ(bus.irqs()[i], start + (i + 1) * 0x5900) << i;
  EXPECT_EQ(latched_count(*m), 0x5900 - 2);

  // Between the control word and the count's high byte the channel is
  // stopped: no edge falls due, however long the program takes.
  bus.clear();
  m->out(0x43, 0x36);
  pass(*m, 3 * TICK);
  m->out(0x40, 0x00);
  pass(*m, 3 * TICK);
  EXPECT_TRUE(bus.irqs().empty());
  const std::uint64_t loaded = m->now();
  m->out(0x40, 0x10);  // 0x1000
  pass(*m, 2 * 0x1000 + 1);
  EXPECT_EQ(bus.irqs(), (std::vector<std::uint64_t>{loaded + 0x1000, loaded + 0x2000}));

  // A count of 0 is 65,536.
  bus.clear();
  const std::uint64_t zero_at = m->now();
  program_channel0(*m, 0);
  pass(*m, 2 * TICK + 1);
  EXPECT_EQ(bus.irqs(), (std::vector<std::uint64_t>{zero_at + TICK, zero_at + 2 * TICK}));
}

TEST(Pit8253Counter, EveryTimerInterruptAdvancesTheBiosTickCount) {
  auto m = powered_on();
  m->sti();
  const std::uint16_t before = m->memory().read16(bda::SEGMENT, bda::TICK_COUNT);
  pass(*m, 10 * TICK + 5);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT), before + 10);
  // At four times the rate, four times the ticks.
  program_channel0(*m, 0x4000);
  pass(*m, 8 * 0x4000 + 5);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT), before + 18);
}

// ------------------------------------------- channel 2 and the speaker line

struct SpeakerRig {
  std::unique_ptr<Machine> m = powered_on();
  SpeakerEdges sink;
  SpeakerRig() {
    m->attach_audio(&sink);
    m->sti();
    pass(*m, 1000);
  }
  ~SpeakerRig() { m->attach_audio(nullptr); }
  void set_divisor(std::uint16_t divisor) {
    m->out(0x43, 0xB6);
    m->out(0x42, static_cast<std::uint8_t>(divisor));
    m->out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  }
  void port61(std::uint8_t and_mask, std::uint8_t or_mask) {
    m->out(0x61, static_cast<std::uint8_t>((m->in(0x61) & and_mask) | or_mask));
  }
  // The line's changes in [from, to), with times counted from `from`.
  std::vector<std::pair<std::uint64_t, bool>> edges_between(std::uint64_t from, std::uint64_t to) {
    m->sync_audio();
    std::vector<std::pair<std::uint64_t, bool>> r;
    for (auto [cycle, high] : sink.edges)
      if (cycle >= from && cycle < to) r.emplace_back(cycle - from, high);
    return r;
  }
};

std::vector<std::pair<std::uint64_t, bool>> square_wave(std::uint64_t high_time, std::uint64_t low_time, int changes) {
  std::vector<std::pair<std::uint64_t, bool>> r{{0, true}};
  std::uint64_t t = 0;
  for (int i = 0; i < changes; ++i) {
    t += (i % 2 == 0) ? high_time : low_time;
    r.emplace_back(t, i % 2 == 1);
  }
  return r;
}

TEST(SpeakerLine, Channel2GatedOnDrivesASquareWaveOfTheDivisor) {
  struct Case { std::uint16_t divisor; std::uint64_t high, low; };
  // An odd count stays high one cycle longer than it stays low.
  for (const Case c : {Case{1000, 500, 500}, Case{1001, 501, 500}, Case{0x0A97, 0x54C, 0x54B}}) {
    SpeakerRig rig;
    rig.set_divisor(c.divisor);
    const std::uint64_t on = rig.m->now();
    rig.port61(0xFF, 0x03);
    pass(*rig.m, 10 * c.divisor + 1);
    EXPECT_EQ(rig.edges_between(on, rig.m->now()), square_wave(c.high, c.low, 20)) << c.divisor;
  }
}

TEST(SpeakerLine, Port61BitsGateTheCounterAndTheLine) {
  SpeakerRig rig;
  // Programming channel 2 alone makes no sound: port 61h still holds both bits clear.
  rig.set_divisor(1000);
  const std::uint64_t programmed = rig.m->now();
  pass(*rig.m, 5000);
  EXPECT_TRUE(rig.edges_between(programmed, rig.m->now()).empty());

  rig.port61(0xFF, 0x03);
  pass(*rig.m, 1250);  // into the high half of the third period
  // Bit 1 off: the line drops at once and stays quiet.
  rig.port61(0xFD, 0x00);
  const std::uint64_t data_off = rig.m->now();
  pass(*rig.m, 5000);
  EXPECT_EQ(rig.edges_between(data_off, rig.m->now()), (std::vector<std::pair<std::uint64_t, bool>>{{0, false}}));

  // Bit 1 on with the gate (bit 0) off: channel 2 idles high, a steady level.
  rig.port61(0xFE, 0x02);
  const std::uint64_t gate_off = rig.m->now();
  pass(*rig.m, 5000);
  EXPECT_EQ(rig.edges_between(gate_off, rig.m->now()), (std::vector<std::pair<std::uint64_t, bool>>{{0, true}}));

  // The gate rising again starts the count over from that moment.
  pass(*rig.m, 123);
  const std::uint64_t gate_on = rig.m->now();
  rig.port61(0xFF, 0x01);
  pass(*rig.m, 2000 + 1);
  EXPECT_EQ(rig.edges_between(gate_on, rig.m->now()),
            (std::vector<std::pair<std::uint64_t, bool>>{{500, false}, {1000, true}, {1500, false}, {2000, true}}));

  // Both bits off: silence, and port 61h reads back what was written.
  rig.port61(0xFC, 0x00);
  EXPECT_EQ(rig.m->in(0x61) & 0x03, 0);
  const std::uint64_t off = rig.m->now();
  pass(*rig.m, 5000);
  EXPECT_TRUE(rig.edges_between(off + 1, rig.m->now()).empty());
  EXPECT_FALSE(rig.sink.edges.back().second);
}

TEST(SpeakerLine, UnheardItKeepsItsLevelForASinkAttachedLater) {
  // The tone runs with nobody listening while the line is brought up to
  // date now and then, by port writes and by a last sync of its own; a sink
  // attached later hears the line's level then, if it is high, and every
  // edge from then on, none lost to a wrongly remembered level.
  for (const std::uint64_t unheard : {1250u, 1750u, 2250u, 99999u}) {
    SpeakerRig rig;
    rig.m->attach_audio(nullptr);
    rig.set_divisor(1000);
    const std::uint64_t on = rig.m->now();
    rig.port61(0xFF, 0x03);
    pass(*rig.m, 100);
    rig.port61(0xFF, 0x00);  // unchanged, as a program may rewrite it
    pass(*rig.m, unheard - 100);
    rig.m->sync_audio();
    rig.sink.edges.clear();
    rig.m->attach_audio(&rig.sink);
    const std::uint64_t attached = rig.m->now();
    ASSERT_EQ(attached - on, unheard);
    pass(*rig.m, 2001);
    auto edges = rig.edges_between(attached, rig.m->now());
    if (unheard % 1000 < 500) {
      ASSERT_FALSE(edges.empty());
      EXPECT_EQ(edges.front(), (std::pair<std::uint64_t, bool>{0, true})) << unheard << ": high as it is attached";
      edges.erase(edges.begin());
    }
    ASSERT_EQ(edges.size(), 4u) << unheard;
    const std::uint64_t first = 500 - unheard % 500;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      EXPECT_EQ(edges[i].first, first + 500 * i) << unheard;
      // High for the first half of each period of 1000.
      EXPECT_EQ(edges[i].second, (unheard + edges[i].first) % 1000 == 0) << unheard;
    }
  }
}

// ---------------------------------------------------------------- 8259

int handler_calls = 0;
void counting_handler_without_eoi(Machine&, Registers&) { ++handler_calls; }

TEST(Pic8259, NoFurtherTimerInterruptUntilTheEndOfInterrupt) {
  auto m = powered_on();
  handler_calls = 0;
  m->install_native(0x5000, 0x0000, counting_handler_without_eoi);
  m->memory().write16(0, 0x08 * 4, 0x0000);
  m->memory().write16(0, 0x08 * 4 + 2, 0x5000);
  m->sti();
  pass(*m, 5 * TICK);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(m->pic().in_service(), 0x01);

  // While IRQ 0 is in service, the keyboard's IRQ 1 waits too.
  m->press_key({'k', 0x25});
  pass(*m, 5000);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD), m->memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL));

  // The end of interrupt lets the edge that came meanwhile through at once.
  m->out(0x20, 0x20);
  pass(*m, 1);
  EXPECT_EQ(handler_calls, 2);

  // With the BIOS's own handler back (it ends its interrupt itself), the
  // ticks run on and the key arrives.
  m->memory().write16(0, 0x08 * 4, 0xFEA5);
  m->memory().write16(0, 0x08 * 4 + 2, 0xF000);
  m->out(0x20, 0x20);
  const std::uint16_t ticks = m->memory().read16(bda::SEGMENT, bda::TICK_COUNT);
  pass(*m, 3 * TICK);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT), ticks + 3);
  EXPECT_EQ(m->pic().in_service(), 0x00);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL), bda::KEYBOARD_BUFFER + 2);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::KEYBOARD_BUFFER), 0x256B);
}

TEST(Pic8259, InterruptsWaitWhileTheForegroundHasThemDisabled) {
  auto m = powered_on();
  Bus bus(*m);
  m->cli();
  pass(*m, 3 * TICK);
  EXPECT_TRUE(bus.irqs().empty());
  m->sti();
  pass(*m, 1);
  // The edges that came meanwhile were held as one request.
  ASSERT_EQ(bus.irqs().size(), 1u);
  EXPECT_EQ(bus.irqs()[0], 3 * TICK);
}

TEST(Pic8259, BiosTimerHandlerCalledOnEndsItsOwnInterrupt) {
  // The way a program's own timer routine hands a tick on to the BIOS: a far
  // call with the flags pushed, to the handler's address in the vector table.
  auto m = powered_on();
  Bus bus(*m);
  const std::uint16_t offset = m->memory().read16(0, 0x08 * 4), segment = m->memory().read16(0, 0x08 * 4 + 2);
  m->memory().write16(bda::SEGMENT, bda::TICK_COUNT, 0x00AE);
  m->memory().write16(bda::SEGMENT, bda::TICK_COUNT + 2, 0x0018);
  m->sti();
  Registers regs;
  m->call_far_as_interrupt(segment, offset, regs);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT), 0x00AF);
  EXPECT_EQ(m->memory().read8(bda::SEGMENT, bda::MIDNIGHT), 0);
  ASSERT_EQ(bus.outs().size(), 1u);
  EXPECT_EQ(bus.outs()[0].port, 0x20);
  EXPECT_EQ(bus.outs()[0].value, 0x20);
  EXPECT_TRUE(m->interrupts_enabled());
  // At 1800B0h ticks a day has passed: the count starts over and midnight is noted.
  m->call_far_as_interrupt(segment, offset, regs);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT), 0);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::TICK_COUNT + 2), 0);
  EXPECT_EQ(m->memory().read8(bda::SEGMENT, bda::MIDNIGHT), 1);
}

// ------------------------------------------------ keyboard and INT 16h

// Switches the machine off should a read wait for a key that never comes.
class Deadline final : public platform::Host {
 public:
  explicit Deadline(std::uint64_t at) : at_(at) {}
  std::uint64_t next_host_cycle() override { return at_; }
  void at_host_cycle(Machine& m) override { m.switch_off(); }

 private:
  std::uint64_t at_;
};

std::uint16_t int16(Machine& m, std::uint8_t function, bool* zero_flag = nullptr) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(function << 8);
  Deadline deadline(m.now() + 10 * platform::TIMER_HZ);
  m.attach_host(&deadline);
  try {
    m.interrupt(0x16, r);
  } catch (const platform::PowerOff&) {
    ADD_FAILURE() << "INT 16h waited for a key that never came";
    r.ax = 0xFFFF;
  }
  m.attach_host(nullptr);
  if (zero_flag) *zero_flag = r.zero_flag;
  return r.ax;
}

TEST(BiosKeyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
  auto m = powered_on();
  m->sti();
  const std::string typed = "abcdefghijklmnopqrst";  // twenty keys, nobody reading
  for (char c : typed) m->press_key({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(0x10 + (c - 'a'))});
  pass(*m, 30 * platform::Keyboard::SEND_CYCLES);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL) - m->memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD),
            30);

  // Function 01h shows the first key and leaves it there.
  bool zero = true;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(int16(*m, 0x01, &zero), 0x1061);
    EXPECT_FALSE(zero);
  }
  // Function 00h takes them out in the order typed: the first fifteen.
  std::string read;
  for (int i = 0; i < 15; ++i) {
    const std::uint16_t ax = int16(*m, 0x00);
    EXPECT_EQ(ax >> 8, 0x10 + i);
    read += static_cast<char>(ax & 0xFF);
  }
  EXPECT_EQ(read, typed.substr(0, 15));
  int16(*m, 0x01, &zero);
  EXPECT_TRUE(zero);
}

TEST(BiosKeyboard, KeysKeepTheirOrderAcrossTheEndOfTheBuffer) {
  auto m = powered_on();
  m->sti();
  std::string read;
  // Five rounds of seven keys: head and tail pass the end of the buffer and
  // start over from 001Eh.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 7; ++i) m->press_key({static_cast<std::uint8_t>('A' + round * 5 + i % 5), 0x1E});
    pass(*m, 10 * platform::Keyboard::SEND_CYCLES);
    for (int i = 0; i < 7; ++i) read += static_cast<char>(int16(*m, 0x00) & 0xFF);
    for (std::uint16_t at : {bda::KEYBOARD_HEAD, bda::KEYBOARD_TAIL}) {
      const std::uint16_t v = m->memory().read16(bda::SEGMENT, at);
      EXPECT_GE(v, bda::KEYBOARD_BUFFER);
      EXPECT_LT(v, bda::KEYBOARD_BUFFER_END);
    }
  }
  EXPECT_EQ(read, "ABCDEABFGHIJFGKLMNOKLPQRSTPQUVWXYUV");
}

// A script may press many more keys at once than any typist: the keyboard
// sends them all in turn, and none is lost while the BIOS is read.
TEST(BiosKeyboard, EveryKeyPressedAtOnceArrivesHoweverMany) {
  auto m = powered_on();
  m->sti();
  constexpr int COUNT = 10000;
  for (int i = 0; i < COUNT; ++i) m->press_key({static_cast<std::uint8_t>('a' + i % 26), 0x1E});
  int arrived = 0;
  for (int i = 0; i < COUNT; ++i) arrived += (int16(*m, 0x00) & 0xFF) == 'a' + i % 26;
  EXPECT_EQ(arrived, COUNT);
}

// While the foreground keeps interrupts disabled across a wait, the key that
// reached the PC waits in port 60h for its interrupt, and the keys behind it
// wait on the wire: none overwrites the one not yet read.
TEST(BiosKeyboard, KeysPressedWhileInterruptsStayDisabledAllArriveInOrder) {
  auto m = powered_on();
  m->cli();
  for (char c : std::string("abc")) m->press_key({static_cast<std::uint8_t>(c), 0x1E});
  pass(*m, 20 * platform::Keyboard::SEND_CYCLES);
  EXPECT_EQ(m->memory().read16(bda::SEGMENT, bda::KEYBOARD_TAIL), m->memory().read16(bda::SEGMENT, bda::KEYBOARD_HEAD))
      << "nothing reaches the buffer while interrupts are disabled";
  m->sti();
  std::string read;
  for (int i = 0; i < 3; ++i) read += static_cast<char>(int16(*m, 0x00) & 0xFF);
  EXPECT_EQ(read, "abc");
}

TEST(BiosKeyboard, ReadWaitsForTheNextKey) {
  auto m = powered_on();
  m->sti();
  pass(*m, 1000);
  // A key that reaches the PC a while from now: function 00h waits for it.
  m->keyboard().press({0x0D, 0x1C}, m->now() + 50000);
  EXPECT_EQ(int16(*m, 0x00), 0x1C0D);
  EXPECT_GE(m->now(), 1000u + 50000u);
  EXPECT_LT(m->now(), 1000u + 50000u + 100u);
  // Keys with no character, such as F1, come as 00h with their scan code.
  m->press_key({0x00, 0x3B});
  EXPECT_EQ(int16(*m, 0x00), 0x3B00);
}

// A front end that looks, at each of its moments, until when nothing but it
// can change anything, and switches the machine off after a while.
class QuietWatcher final : public platform::Host {
 public:
  explicit QuietWatcher(std::uint64_t until) : until_(until) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(Machine& m) override {
    seen.push_back({m.now(), m.quiet_until()});
    next_ = m.now() + 997;
    if (m.now() >= until_) m.switch_off();
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // (now, quiet until)

 private:
  std::uint64_t until_;
  std::uint64_t next_ = 0;
};

TEST(Machine, QuietUntilIsNowWhileTheForegroundRunsAndTheNextTickOrKeyWhileItWaits) {
  auto m = powered_on();
  m->sti();
  QuietWatcher busy(m->now() + 3 * TICK);
  m->attach_host(&busy);
  pass(*m, 3 * TICK);  // a busy loop: anything may change at any moment
  m->attach_host(nullptr);
  ASSERT_FALSE(busy.seen.empty());
  for (const auto& [now, quiet] : busy.seen) EXPECT_EQ(quiet, now);

  // Waiting for a key that comes at `key`: quiet up to the next tick, and
  // up to the key once no tick comes before it.
  const std::uint64_t key = m->now() + 2 * TICK + TICK / 2;
  m->keyboard().press({0x0D, 0x1C}, key);
  QuietWatcher waiting(key + TICK);
  m->attach_host(&waiting);
  Registers r;
  r.ax = 0x0000;
  m->interrupt(0x16, r);  // the watcher switches the machine off should no key come
  m->attach_host(nullptr);
  EXPECT_EQ(r.ax, 0x1C0D);
  ASSERT_GT(waiting.seen.size(), 100u);
  std::uint64_t ticks_ahead = 0, key_ahead = 0;
  // The first moment comes as the read begins, before the foreground waits.
  for (std::size_t i = 1; i < waiting.seen.size(); ++i) {
    const auto [now, quiet] = waiting.seen[i];
    if (now >= key) break;
    EXPECT_GT(quiet, now);
    EXPECT_LE(quiet, key);
    EXPECT_LE(quiet - now, TICK);
    (quiet == key ? key_ahead : ticks_ahead)++;
  }
  EXPECT_GT(ticks_ahead, 0u);
  EXPECT_GT(key_ahead, 0u);
}

// A user timer hook that counts its ticks in memory and, at the tick it is
// told, does one of the things a person would notice.
enum class TickDoes : std::uint8_t { nothing, draws, sounds, recolours };
constexpr std::uint16_t HOOK_SEGMENT = 0x5000;  // the hook's count at 0, what it does at 2, when at 4

void noticing_hook(Machine& m, Registers&) {
  platform::Memory& mem = m.memory();
  const auto count = static_cast<std::uint16_t>(mem.read16(HOOK_SEGMENT, 0) + 1);
  mem.write16(HOOK_SEGMENT, 0, count);
  if (count != mem.read16(HOOK_SEGMENT, 4)) return;
  switch (static_cast<TickDoes>(mem.read8(HOOK_SEGMENT, 2))) {
    case TickDoes::nothing: break;
    case TickDoes::draws: mem.write8(0xB800, 0x1234, 0x55); break;
    case TickDoes::sounds: m.out(0x61, static_cast<std::uint8_t>(m.in(0x61) | 0x03)); break;
    case TickDoes::recolours: m.out(0x3D9, 0x21); break;
  }
}

// Looks ahead once, at its first moment after the foreground began to wait,
// and checks that the looking moved nothing.
class LookingAhead final : public platform::Host {
 public:
  LookingAhead(std::uint64_t limit, std::uint64_t off_at, platform::AudioSink* hear = nullptr)
      : limit_(limit), off_at_(off_at), hear_(hear) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(Machine& m) override {
    next_ = m.now() + 997;
    if (m.now() >= off_at_) m.switch_off();
    if (looked_at || m.quiet_until() == m.now()) return;
    const auto before = std::make_unique<platform::MachineState>(m.state());
    const std::uint64_t now = m.now();
    seen = hear_ ? m.heard_ahead_until(now + limit_, *hear_) : m.unchanged_until(now + limit_);
    looked_at = now;
    moved = !(m.state() == *before);
  }
  std::uint64_t looked_at = 0, seen = 0;
  bool moved = false;

 private:
  std::uint64_t limit_, off_at_;
  platform::AudioSink* hear_;
  std::uint64_t next_ = 0;
};

// While the foreground waits for a key, the front end learns the first tick
// that changes anything (or the key, or its limit, whichever is first)
// without the machine moving, and the machine then does just that at just
// that cycle.
TEST(Machine, UnchangedUntilFindsTheFirstTickThatChangesAnythingWithoutMovingTheMachine) {
  struct Case {
    const char* name;
    TickDoes does;
    int at_tick;            // of the hook's, counted from the read
    std::uint64_t key_in;   // cycles from the read to the key's delivery
    int expect;             // the tick whose cycle comes back; 0: the key's cycle; -1: the limit
  };
  constexpr std::uint64_t LIMIT = 20 * TICK;
  const Case cases[] = {
      {"only counting", TickDoes::nothing, 3, 30 * TICK, -1},
      {"drawing", TickDoes::draws, 4, 30 * TICK, 4},
      {"sounding", TickDoes::sounds, 6, 30 * TICK, 6},
      {"recolouring", TickDoes::recolours, 2, 30 * TICK, 2},
      {"a key first", TickDoes::draws, 9, 5 * TICK + 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = powered_on();
    m->install_native(HOOK_SEGMENT, 0x0100, noticing_hook);
    m->memory().write16(0, 0x1C * 4, 0x0100);
    m->memory().write16(0, 0x1C * 4 + 2, HOOK_SEGMENT);
    m->memory().write8(HOOK_SEGMENT, 2, static_cast<std::uint8_t>(c.does));
    m->sti();
    pass(*m, 1000);
    m->memory().write16(HOOK_SEGMENT, 0, 0);
    m->memory().write16(HOOK_SEGMENT, 4, static_cast<std::uint16_t>(c.at_tick));
    const std::uint64_t key = m->now() + c.key_in;
    m->keyboard().press({0x0D, 0x1C}, key);
    Bus bus(*m);
    LookingAhead host(LIMIT, key + TICK);
    m->attach_host(&host);
    Registers r;
    r.ax = 0x0000;
    m->interrupt(0x16, r);
    m->attach_host(nullptr);
    EXPECT_EQ(r.ax, 0x1C0D);
    ASSERT_NE(host.looked_at, 0u);
    EXPECT_FALSE(host.moved);
    // The looking was done before the hook's first tick: ticks count from it.
    ASSERT_GE(bus.irqs().size(), 2u);
    EXPECT_LT(host.looked_at, bus.irqs().front());
    if (c.expect > 0) {
      EXPECT_EQ(host.seen, bus.irqs()[static_cast<std::size_t>(c.expect - 1)]);
    } else {
      EXPECT_EQ(host.seen, c.expect == 0 ? key : host.looked_at + LIMIT);
    }
    // What the tick did is done at the cycle seen, and nothing else before.
    for (const auto& out : bus.outs()) {
      if (out.port != 0x20) {
        EXPECT_GE(out.cycle, host.seen);
      }
    }
  }
}

// Heard ahead, a tick's sound is no change: the look goes on to what is
// seen, and what was heard ahead is what the machine then sends its own sink,
// edge for edge, up to the cycle returned.
TEST(Machine, HeardAheadHearsTheTicksSoundAndStopsOnlyAtWhatIsSeen) {
  struct Case {
    const char* name;
    TickDoes does;
    int expect;  // the tick whose cycle comes back; -1: the limit
  };
  constexpr std::uint64_t LIMIT = 20 * TICK;
  const Case cases[] = {
      {"sounding", TickDoes::sounds, -1},
      {"drawing", TickDoes::draws, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = powered_on();
    SpeakerEdges heard_ahead, heard;
    m->attach_audio(&heard);
    m->install_native(HOOK_SEGMENT, 0x0100, noticing_hook);
    m->memory().write16(0, 0x1C * 4, 0x0100);
    m->memory().write16(0, 0x1C * 4 + 2, HOOK_SEGMENT);
    m->memory().write8(HOOK_SEGMENT, 2, static_cast<std::uint8_t>(c.does));
    m->out(0x43, 0xB6);  // channel 2 at about 1 kHz, for the speaker once it is let through
    m->out(0x42, 0xA9);
    m->out(0x42, 0x04);
    m->sti();
    pass(*m, 1000);
    m->memory().write16(HOOK_SEGMENT, 0, 0);
    m->memory().write16(HOOK_SEGMENT, 4, 5);
    const std::uint64_t key = m->now() + 30 * TICK;
    m->keyboard().press({0x0D, 0x1C}, key);
    heard.edges.clear();
    Bus bus(*m);
    LookingAhead host(LIMIT, key + TICK, &heard_ahead);
    m->attach_host(&host);
    Registers r;
    r.ax = 0x0000;
    m->interrupt(0x16, r);
    m->attach_host(nullptr);
    m->sync_audio();
    ASSERT_NE(host.looked_at, 0u);
    EXPECT_FALSE(host.moved);
    ASSERT_GE(bus.irqs().size(), 5u);
    EXPECT_EQ(host.seen, c.expect > 0 ? bus.irqs()[static_cast<std::size_t>(c.expect - 1)] : host.looked_at + LIMIT);
    std::vector<std::pair<std::uint64_t, bool>> before_seen;
    for (const auto& edge : heard.edges) {
      if (edge.first < host.seen) before_seen.push_back(edge);
    }
    EXPECT_EQ(heard_ahead.edges, before_seen);
    if (c.does == TickDoes::sounds) {
      EXPECT_GT(before_seen.size(), 10u);
    }
  }
}

// A timed wait for a key (the title's): at a moment every 997 cycles, with
// `looks`, looks ahead both ways and keeps what each answered, checking that
// nothing moved; switches the machine off at `off_at`.
class LookingThroughTimedWait final : public platform::Host {
 public:
  LookingThroughTimedWait(bool looks, std::uint64_t limit, std::uint64_t off_at)
      : looks_(looks), limit_(limit), off_at_(off_at) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(Machine& m) override {
    const std::uint64_t now = m.now();
    next_ = now + 997;
    if (now >= off_at_) m.switch_off();
    if (!looks_) return;
    if (!m.waiting_for_key()) {
      EXPECT_EQ(m.unchanged_until(now + limit_), now) << "at " << now;
      return;
    }
    const auto before = std::make_unique<platform::MachineState>(m.state());
    const std::uint64_t unchanged = m.unchanged_until(now + limit_);
    EXPECT_TRUE(m.state() == *before) << "unchanged_until at " << now << " moved the machine";
    SpeakerEdges deaf;
    const std::uint64_t heard = m.heard_ahead_until(now + limit_, deaf);
    EXPECT_TRUE(m.state() == *before) << "heard_ahead_until at " << now << " moved the machine";
    seen.push_back({now, unchanged, heard});
  }
  struct Look {
    std::uint64_t at, unchanged, heard;
  };
  std::vector<Look> seen;

 private:
  bool looks_;
  std::uint64_t limit_, off_at_;
  std::uint64_t next_ = 0;
};

// The machine runs the timed wait's passes itself, so a look ahead sees
// through them: to the tick that ends the wait (its count run out, or a key
// found at a tick), to a key's delivery, or to a tick that changes the
// screen, whichever comes first. And looking changes nothing: the wait ends
// at the same cycle, with the same key, the machine in the same state, as
// with nobody looking.
TEST(Machine, LooksAheadThroughATimedWaitExactly) {
  struct Case {
    const char* name;
    std::uint64_t key_in;  // cycles from the wait's start to a key's delivery; 0: none
    bool key_before;       // a key waits in the buffer as the wait begins
    int draws_at_tick;     // the hook draws at this tick of its own; 0: never
    std::uint16_t passes;
    bool ends_on_key;
    int ticks;  // the tick count's changes from the start to the end of the wait
  };
  constexpr std::uint64_t LIMIT = 40 * TICK;
  constexpr std::uint16_t LAST_TICK = 0x0010;  // in HOOK_SEGMENT
  const Case cases[] = {
      {"the count runs out", 0, false, 0, 6, false, 5},
      {"a key mid-wait, found at the next tick", 9 * TICK / 4, false, 0, 20, true, 3},
      {"a key typed before the wait is flushed", 0, true, 0, 4, false, 3},
      {"a tick that draws on the way", 0, false, 3, 6, false, 5},
      {"a key before the first tick", TICK / 3, false, 0, 20, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      bool key;
      std::uint16_t key_read;
      std::uint64_t start, end;
      std::unique_ptr<platform::MachineState> state;
      std::vector<LookingThroughTimedWait::Look> seen;
      std::vector<std::uint64_t> irqs;
    };
    std::array<Outcome, 2> runs;
    for (const bool looks : {false, true}) {
      auto m = powered_on();
      m->install_native(HOOK_SEGMENT, 0x0100, noticing_hook);
      m->memory().write16(0, 0x1C * 4, 0x0100);
      m->memory().write16(0, 0x1C * 4 + 2, HOOK_SEGMENT);
      m->memory().write8(HOOK_SEGMENT, 2, static_cast<std::uint8_t>(TickDoes::draws));
      m->sti();
      pass(*m, TICK / 2);  // a tick in: the count differs from the last tick kept, 0
      m->memory().write16(HOOK_SEGMENT, 0, 0);
      m->memory().write16(HOOK_SEGMENT, 4, static_cast<std::uint16_t>(c.draws_at_tick == 0 ? 0xFFFF : c.draws_at_tick));
      if (c.key_before) {
        m->press_key({'q', 0x10});
        pass(*m, TICK / 4);
        ASSERT_NE(m->memory().read16(platform::bda::SEGMENT, platform::bda::KEYBOARD_HEAD),
                  m->memory().read16(platform::bda::SEGMENT, platform::bda::KEYBOARD_TAIL));
      }
      Outcome& run = runs[looks ? 1 : 0];
      run.start = m->now();
      if (c.key_in) m->keyboard().press({0x0D, 0x1C}, run.start + c.key_in);
      Bus bus(*m);
      LookingThroughTimedWait host(looks, LIMIT, run.start + 2 * LIMIT);
      m->attach_host(&host);
      run.key = m->idle_ticks_for_key(HOOK_SEGMENT, LAST_TICK, c.passes);
      run.end = m->now();
      Registers r;
      r.ax = 0x0100;
      m->interrupt(0x16, r);
      run.key_read = r.zero_flag ? 0 : r.ax;
      m->attach_host(nullptr);
      run.state = std::make_unique<platform::MachineState>(m->state());
      run.seen = host.seen;
      run.irqs = bus.irqs();
      EXPECT_EQ(m->memory().read16(HOOK_SEGMENT, LAST_TICK),
                m->memory().read16(platform::bda::SEGMENT, platform::bda::TICK_COUNT));
    }
    const Outcome& plain = runs[0];
    const Outcome& looked = runs[1];
    EXPECT_EQ(plain.key, c.ends_on_key);
    EXPECT_EQ(plain.key_read, c.ends_on_key ? 0x1C0D : 0);
    // The BIOS ticks at every interrupt here: the first pass ends at once,
    // each other at a tick.
    ASSERT_GE(plain.irqs.size(), static_cast<std::size_t>(c.ticks));
    EXPECT_EQ(plain.end, plain.irqs[static_cast<std::size_t>(c.ticks - 1)]);
    EXPECT_EQ(looked.key, plain.key);
    EXPECT_EQ(looked.key_read, plain.key_read);
    EXPECT_EQ(looked.end, plain.end);
    EXPECT_TRUE(*looked.state == *plain.state) << "looking ahead changed how the wait went";

    // Each look saw the first of: the wait's end, the key's delivery, the
    // tick that draws, the limit.
    ASSERT_GT(looked.seen.size(), 10u);
    std::vector<std::uint64_t> changes = {plain.end};
    if (c.key_in) changes.push_back(plain.start + c.key_in);
    if (c.draws_at_tick) changes.push_back(plain.irqs[static_cast<std::size_t>(c.draws_at_tick - 1)]);
    for (const auto& look : looked.seen) {
      std::uint64_t first = look.at + LIMIT;
      for (const std::uint64_t at : changes)
        if (at >= look.at) first = std::min(first, at);
      EXPECT_EQ(look.unchanged, first) << "looking at " << look.at;
      EXPECT_EQ(look.heard, first) << "hearing ahead at " << look.at;
    }
  }
}

// --------------------------------------------------------------- INT 10h

class Video {
 public:
  explicit Video(Machine& m) : m_(m) {}
  void call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    m_.interrupt(0x10, r);
  }
  void set_mode(std::uint8_t mode) { call(mode); }
  void set_cursor(int row, int column) { call(0x0200, 0, static_cast<std::uint16_t>(row << 8 | column)); }
  std::pair<int, int> cursor() const {
    const std::uint16_t c = m_.memory().read16(bda::SEGMENT, bda::CURSOR_POSITIONS);
    return {c >> 8, c & 0xFF};
  }
  void teletype(std::uint8_t ch, std::uint8_t colour = 3) { call(static_cast<std::uint16_t>(0x0E00 | ch), colour); }
  void set_colour(std::uint8_t which, std::uint8_t value) { call(0x0B00, static_cast<std::uint16_t>(which << 8 | value)); }

  std::uint8_t byte(std::uint16_t offset) const { return m_.memory().read8(0xB800, offset); }
  void fill(std::uint8_t value) {
    for (std::uint32_t i = 0; i < 0x4000; ++i) m_.memory().write8(0xB800, static_cast<std::uint16_t>(i), value);
  }
  std::vector<std::uint8_t> buffer() const {
    std::vector<std::uint8_t> v(0x4000);
    for (std::uint32_t i = 0; i < 0x4000; ++i) v[i] = byte(static_cast<std::uint16_t>(i));
    return v;
  }
  static std::uint16_t line(int y) { return static_cast<std::uint16_t>(0x2000 * (y % 2) + 80 * (y / 2)); }
  int pixel(int x, int y) const { return (byte(static_cast<std::uint16_t>(line(y) + x / 4)) >> (6 - 2 * (x % 4))) & 3; }

 private:
  Machine& m_;
};

TEST(BiosVideo, ModeFourClearsTheWholeBufferAndHomesTheCursor) {
  auto m = powered_on();
  Video v(*m);
  v.fill(0xA5);
  v.set_cursor(12, 30);
  v.set_mode(4);
  for (std::uint16_t i = 0; i < 0x4000; ++i) ASSERT_EQ(v.byte(i), 0) << i;
  EXPECT_EQ(v.cursor(), std::make_pair(0, 0));
  EXPECT_TRUE(m->display().graphics());
  EXPECT_EQ(m->display().rgbi_of(0), 0);  // black background
}

TEST(BiosVideo, TeletypeDrawsTheGlyphOverAClearedCell) {
  for (std::uint8_t colour : {1, 2, 3}) {
    auto m = powered_on();
    Video v(*m);
    v.set_mode(4);
    v.fill(0x55);  // everything colour 1
    v.set_cursor(5, 7);
    v.teletype('A', colour);
    const auto& glyph = platform::FONT_8X8['A'];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(v.pixel(56 + x, 40 + y), (glyph[y] >> (7 - x)) & 1 ? colour : 0) << x << "," << y;
    // The cells around it are untouched.
    for (int y = 32; y < 56; ++y)
      for (int x = 48; x < 72; ++x)
        if (y < 40 || y >= 48 || x < 56 || x >= 64) {
          ASSERT_EQ(v.pixel(x, y), 1) << x << "," << y;
        }
    EXPECT_EQ(v.cursor(), std::make_pair(5, 8));
  }
}

TEST(BiosVideo, ControlCodesMoveTheCursorAndDrawNothing) {
  auto m = powered_on();
  Video v(*m);
  v.set_mode(4);
  v.fill(0x55);
  const auto before = v.buffer();
  struct Step { std::uint8_t code; std::pair<int, int> from, to; };
  for (const Step& s : {Step{0x08, {5, 7}, {5, 6}}, Step{0x08, {3, 0}, {3, 0}}, Step{0x0D, {5, 7}, {5, 0}},
                       Step{0x0D, {0, 39}, {0, 0}}, Step{0x0A, {5, 7}, {6, 7}}, Step{0x0A, {23, 39}, {24, 39}}}) {
    v.set_cursor(s.from.first, s.from.second);
    v.teletype(s.code);
    EXPECT_EQ(v.cursor(), s.to) << int(s.code) << " from " << s.from.first << "," << s.from.second;
  }
  EXPECT_EQ(v.buffer(), before);
  // A character in the last column moves the cursor to the next row's start.
  v.set_cursor(10, 39);
  v.teletype('x');
  EXPECT_EQ(v.cursor(), std::make_pair(11, 0));
}

TEST(BiosVideo, LineFeedOnTheLastRowScrollsTheScreenUpOneTextRow) {
  auto m = powered_on();
  Video v(*m);
  v.set_mode(4);
  auto fill_lines = [&] {
    for (int y = 0; y < 200; ++y)
      for (int b = 0; b < 80; ++b)
        m->memory().write8(0xB800, static_cast<std::uint16_t>(Video::line(y) + b), static_cast<std::uint8_t>(y + b + 1));
  };
  // `blanked_cell`: the bottom right cell was printed over before the scroll
  // and now stands one row higher.
  auto check_scrolled = [&](const char* what, bool blanked_cell) {
    for (int y = 0; y < 200; ++y)
      for (int b = 0; b < 80; ++b) {
        std::uint8_t expected = y < 192 ? static_cast<std::uint8_t>(y + 8 + b + 1) : 0;
        if (blanked_cell && y >= 184 && y < 192 && b >= 78) expected = 0;
        ASSERT_EQ(v.byte(static_cast<std::uint16_t>(Video::line(y) + b)), expected) << what << " line " << y << " byte " << b;
      }
  };
  fill_lines();
  v.set_cursor(24, 5);
  v.teletype(0x0A);
  check_scrolled("line feed", false);
  EXPECT_EQ(v.cursor(), std::make_pair(24, 5));

  // A character in the bottom right cell is drawn, then the screen scrolls
  // and the cursor starts the (new, empty) last row.
  fill_lines();
  v.set_cursor(24, 39);
  v.teletype(' ');
  check_scrolled("wrap", true);
  EXPECT_EQ(v.cursor(), std::make_pair(24, 0));
}

TEST(BiosVideo, TeletypeInATextModeKeepsTheCellsAttribute) {
  auto m = powered_on();  // the firmware leaves 80 x 25 colour text
  Video v(*m);
  m->memory().write8(0xB800, 2 * 1 + 1, 0x1E);
  v.set_cursor(0, 1);
  v.teletype('Z', 3);
  EXPECT_EQ(m->memory().read8(0xB800, 2), 'Z');
  EXPECT_EQ(m->memory().read8(0xB800, 3), 0x1E);
  EXPECT_EQ(v.cursor(), std::make_pair(0, 2));
}

TEST(BiosVideo, Function0BhSetsPaletteAndBackground) {
  auto m = powered_on();
  Video v(*m);
  v.set_mode(4);
  Bus bus(*m);
  struct Case {
    std::uint8_t which, value;
    std::uint8_t colour_select;           // what port 3D9h receives
    std::array<std::uint8_t, 4> rgbi;     // colours 0 to 3 on the screen
  };
  const Case cases[] = {
      {1, 0, 0x10, {0, 10, 12, 14}},  // palette 0 (green, red, brown), bright as mode 4 left it
      {0, 0x07, 0x07, {7, 2, 4, 6}},  // light grey background, normal colours
      {1, 1, 0x27, {7, 3, 5, 7}},     // palette 1: cyan, magenta, white
      {0, 0x10, 0x30, {0, 11, 13, 15}},
      {0, 0x01, 0x21, {1, 3, 5, 7}},  // blue background keeps the palette
      {1, 0, 0x01, {1, 2, 4, 6}},
  };
  for (const Case& c : cases) {
    bus.clear();
    v.set_colour(c.which, c.value);
    ASSERT_EQ(bus.outs().size(), 1u);
    EXPECT_EQ(bus.outs()[0].port, 0x3D9);
    EXPECT_EQ(bus.outs()[0].value, c.colour_select) << int(c.which) << "," << int(c.value);
    for (std::uint8_t p = 0; p < 4; ++p) EXPECT_EQ(m->display().rgbi_of(p), c.rgbi[p]) << int(c.value) << " colour " << int(p);
  }
  // And the picture shows them: colour 3 of the bright palette 1 is white.
  v.set_colour(1, 1);
  v.set_colour(0, 0x10);
  m->memory().write8(0xB800, 0, 0xC0);
  platform::Frame frame;
  m->display().render(m->memory(), frame);
  EXPECT_EQ(frame.pixels[0], 0xFFFFFFu);
  EXPECT_EQ(frame.pixels[1], 0x000000u);
}

}  // namespace
