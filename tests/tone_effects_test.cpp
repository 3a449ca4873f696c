// Tone effects: the divisor table and its octave rule, and what play_tone does
// on the timer and the speaker port, cycle by cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "sound/tone_effects.h"
#include "start_up/start_up.h"
#include "tests/bus_recorder.h"
#include "tests/harness.h"

namespace {

using bobblekin::data;
using bobblekin::DataArea;

// 24 units of 4,608 passes of 17 processor cycles, four processor cycles to a timer cycle.
constexpr std::uint64_t PC_TONE_CYCLES = 470016;

using test::Out;

std::string describe(const std::vector<Out>& outs) {
  std::string s;
  char buf[48];
  for (const Out& o : outs) {
    std::snprintf(buf, sizeof buf, "  @%llu out %Xh %02X\n", static_cast<unsigned long long>(o.cycle), o.port, o.value);
    s += buf;
  }
  return s;
}

// What went to the timer's channel 2 and the speaker port, the cycles counted
// from `start`.
std::vector<Out> speaker_outs(const test::BusRecorder& bus, std::uint64_t start = 0) {
  return bus.outs({0x42, 0x43, 0x61}, start);
}

void set_port61(platform::Machine& m, std::uint8_t value) { m.out(0x61, value); }

TEST(ToneDivisors, AreTheEqualTemperedOctaveFromC1WithA1At55Hz) {
  EXPECT_EQ(bobblekin::TONE_DIVISORS[0], 0);
  for (int note = 1; note <= 12; ++note) {
    const double exact = 1193182.0 / (55.0 * std::pow(2.0, (note - 10) / 12.0));
    EXPECT_LT(std::abs(bobblekin::TONE_DIVISORS[note] - exact), 1.0) << "note " << note;
  }
}

TEST(ToneDivisor, RoundsByTheLastBitShiftedOut) {
  struct Case { std::uint8_t pitch; std::uint16_t divisor; };
  const Case cases[] = {
      {0x58, 1810},   // 28,958 / 16 = 1,809.875
      {0x98, 1437},   // 22,984 / 16 = 1,436.5: halves go up
      {0x16, 9121},   // 36,485 / 4 = 9,121.25
      {0x14, 36485},  // octave 4 is the table itself
      {0xC4, 19327},
      {0x34, 32504},  // D: 32,504.6 exactly, held as 32,504 (0x7EF8)
      // Every code the expressions play.
      {0x17, 4561}, {0x18, 2280}, {0x19, 1140}, {0x1A, 570}, {0x97, 2873}, {0x99, 718}, {0x9A, 359},
  };
  for (const Case c : cases) EXPECT_EQ(bobblekin::tone_divisor(c.pitch), c.divisor) << std::hex << int(c.pitch);
}

// The rising edges of the speaker line.
class SpeakerRises final : public platform::AudioSink {
 public:
  void speaker_level(std::uint64_t cycle, bool high) override {
    if (high) rises.push_back(cycle);
  }
  std::vector<std::uint64_t> rises;
};

// Every note of every octave a tone can sound, played and measured on the
// speaker line, is at its equal-tempered pitch (A at 55 Hz in octave 1, so
// A4 at 440 Hz) as nearly as a whole number of timer cycles comes: within
// half a cycle of the exact period, and the octave-1 divisor's own rounding
// halved for each octave up.
TEST(ToneDivisor, EveryNoteSoundsAtItsEqualTemperedPitch) {
  for (int note = 1; note <= 12; ++note)
    for (int nibble = 4; nibble <= 15; ++nibble) {
      const auto pitch = static_cast<std::uint8_t>(note << 4 | nibble);
      SCOPED_TRACE("note " + std::to_string(note) + " octave " + std::to_string(nibble - 3));
      test::ProgramFixture fixture;
      SpeakerRises line;
      fixture.machine().attach_audio(&line);
      bobblekin::play_tone(static_cast<std::uint16_t>(pitch << 8));
      fixture.machine().attach_audio(nullptr);
      ASSERT_GE(line.rises.size(), 3u);
      const std::size_t middle = line.rises.size() / 2;
      const double period = static_cast<double>(line.rises[middle + 1] - line.rises[middle]);
      const double hz = 55.0 * std::pow(2.0, (note - 10) / 12.0) * std::pow(2.0, nibble - 4);
      const double exact = 1193182.0 / hz;
      EXPECT_NEAR(period, exact, 0.5 + 1.0 / std::pow(2.0, nibble - 4));
    }
}

TEST(ToneDivisor, RestsAndOctavesBelowFourAreSilent) {
  for (int octave = 0; octave <= 15; ++octave)
    EXPECT_EQ(bobblekin::tone_divisor(static_cast<std::uint8_t>(octave)), 0) << "rest, octave " << octave;
  for (int note = 1; note <= 12; ++note)
    for (int octave = 0; octave <= 3; ++octave)
      EXPECT_EQ(bobblekin::tone_divisor(static_cast<std::uint8_t>(note << 4 | octave)), 0)
          << "note " << note << " octave " << octave;
}

TEST(PlayTone, ProgramsChannelTwoSoundsFor24UnitsThenClearsTheSpeakerBit) {
  struct Case { std::uint16_t code; std::uint16_t divisor; };
  const Case cases[] = {{0x1600, 9121}, {0x1700, 4561}, {0x1800, 2280}, {0x1900, 1140}, {0x1A00, 570}, {0x5800, 1810},
                        {0x9700, 2873}, {0x9800, 1437}, {0x9900, 718},  {0x9A00, 359}};
  for (const Case c : cases) {
    test::ProgramFixture fixture;
    platform::Machine& m = fixture.machine();
    test::BusRecorder ports(m);
    const std::uint64_t start = m.now();
    bobblekin::play_tone(c.code);
    const auto lo = static_cast<std::uint8_t>(c.divisor), hi = static_cast<std::uint8_t>(c.divisor >> 8);
    // Port 61h starts as the firmware left it (4Ch): only bits 0 and 1 move.
    const std::vector<Out> expected = {
        {0, 0x43, 0xB6}, {0, 0x42, lo}, {0, 0x42, hi}, {0, 0x61, 0x4F}, {PC_TONE_CYCLES, 0x61, 0x4D}};
    EXPECT_EQ(speaker_outs(ports, start), expected) << std::hex << c.code << "\n" << describe(speaker_outs(ports, start));
    EXPECT_EQ(m.now() - start, PC_TONE_CYCLES) << std::hex << c.code;
    EXPECT_EQ(m.pit().channel(2).mode, 3);
    EXPECT_EQ(m.pit().channel(2).reload, c.divisor);
    EXPECT_EQ(data().speaker_divisor, 0);
  }
}

TEST(PlayTone, ARestKeepsTheSpeakerOffForTheWholeTone) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  set_port61(m, 0x4F);  // something left the speaker on
  test::BusRecorder ports(m);
  const std::uint64_t start = m.now();
  bobblekin::play_tone(0x0800);
  const std::vector<Out> expected = {{0, 0x61, 0x4D}, {PC_TONE_CYCLES, 0x61, 0x4D}};
  EXPECT_EQ(speaker_outs(ports, start), expected) << describe(speaker_outs(ports, start));
  EXPECT_EQ(m.now() - start, PC_TONE_CYCLES);
  EXPECT_EQ(data().speaker_divisor, 0);
}

TEST(PlayTone, WithSoundOffTouchesNoPortUntilItClearsTheSpeakerBitAtTheEnd) {
  // Only "Y" sounds; the Choices screen stores "N", but any other value is silent too.
  for (const std::uint8_t sw : {std::uint8_t{'N'}, std::uint8_t{0x00}, std::uint8_t{'y'}}) {
    test::ProgramFixture fixture;
    platform::Machine& m = fixture.machine();
    data().sound_switch = sw;
    set_port61(m, 0x4F);  // a note of the title tune sounding when the tone starts
    test::BusRecorder ports(m);
    const std::uint64_t start = m.now();
    bobblekin::play_tone(0x1A00);
    const std::vector<Out> expected = {{PC_TONE_CYCLES, 0x61, 0x4D}};
    EXPECT_EQ(speaker_outs(ports, start), expected) << int(sw) << "\n" << describe(speaker_outs(ports, start));
    EXPECT_EQ(m.now() - start, PC_TONE_CYCLES);
    EXPECT_EQ(data().speaker_divisor, 0);
    EXPECT_EQ(m.port61() & 0x02, 0);
  }
}

TEST(PlayTone, TheSpeakerBitIsClearAfterEveryToneAndTheOtherBitsAreKept) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  for (const std::uint8_t before : {std::uint8_t{0x00}, std::uint8_t{0x4C}, std::uint8_t{0x60}, std::uint8_t{0xFC}}) {
    set_port61(m, before);
    bobblekin::play_tone(0x9A00);
    // Bit 0, the gate, stays open; bits 2 to 7 are as they were.
    EXPECT_EQ(m.port61(), before | 0x01) << std::hex << int(before);
  }
}

TEST(PlayTone, TwoEqualTonesReprogramTheTimerAtTheChangeWithinTheSameCycle) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  test::BusRecorder ports(m);
  const std::uint64_t start = m.now();
  bobblekin::play_tone(0x1600);
  bobblekin::play_tone(0x1600);
  const std::uint64_t t = PC_TONE_CYCLES;
  const std::vector<Out> expected = {
      {0, 0x43, 0xB6}, {0, 0x42, 0xA1}, {0, 0x42, 0x23}, {0, 0x61, 0x4F},
      {t, 0x61, 0x4D}, {t, 0x43, 0xB6}, {t, 0x42, 0xA1}, {t, 0x42, 0x23}, {t, 0x61, 0x4F},
      {2 * t, 0x61, 0x4D}};
  EXPECT_EQ(speaker_outs(ports, start), expected) << describe(speaker_outs(ports, start));
}

TEST(PlayTone, TheLowByteOfTheCodeChangesNothing) {
  auto outs_of = [](std::uint16_t code) {
    test::ProgramFixture fixture;
    test::BusRecorder ports(fixture.machine());
    const std::uint64_t start = fixture.machine().now();
    bobblekin::play_tone(code);
    return speaker_outs(ports, start);
  };
  const std::vector<Out> reference = outs_of(0x1600);
  for (const std::uint16_t code : {0x1605, 0x16FF, 0x1601}) EXPECT_EQ(outs_of(code), reference) << std::hex << code;
  EXPECT_EQ(outs_of(0x0805), outs_of(0x0800));
}

TEST(SpeakerOn, LeavesTheTimerAloneWhenThatDivisorIsAlreadySounding) {
  test::ProgramFixture fixture;
  platform::Machine& m = fixture.machine();
  bobblekin::speaker_on(570);
  test::BusRecorder ports(m);
  bobblekin::speaker_on(570);
  EXPECT_TRUE(speaker_outs(ports).empty()) << describe(speaker_outs(ports));
  EXPECT_EQ(data().speaker_divisor, 570);
  // A different divisor is programmed; divisor 0 turns the speaker off.
  bobblekin::speaker_on(359);
  bobblekin::speaker_on(0);
  const std::uint64_t now = m.now();
  const std::vector<Out> expected = {{now, 0x43, 0xB6}, {now, 0x42, 0x67}, {now, 0x42, 0x01}, {now, 0x61, 0x4F}, {now, 0x61, 0x4D}};
  EXPECT_EQ(speaker_outs(ports), expected) << describe(speaker_outs(ports));
  EXPECT_EQ(data().speaker_divisor, 0);
}

TEST(DelayUnit, LastsAbout16MillisecondsOnBothMachines) {
  struct Case { std::uint16_t count; const char* machine; };
  for (const Case c : {Case{bobblekin::PC_DELAY_UNIT_COUNT, "PC"}, Case{bobblekin::PCJR_DELAY_UNIT_COUNT, "PCjr"}}) {
    platform::MachineConfig config;
    if (c.count == bobblekin::PCJR_DELAY_UNIT_COUNT) config.machine_id = platform::PCJR_MACHINE_ID;
    test::ProgramFixture fixture(config);
    platform::Machine& m = fixture.machine();
    data().delay_unit_count = c.count;
    const std::uint64_t start = m.now();
    bobblekin::delay_unit();
    const double ms = 1000.0 * static_cast<double>(m.now() - start) / platform::TIMER_HZ;
    EXPECT_GT(ms, 15.5) << c.machine;
    EXPECT_LT(ms, 17.0) << c.machine;
  }
  // On the PC a unit is exactly 4,608 passes of 17 processor cycles.
  test::ProgramFixture fixture;
  const std::uint64_t start = fixture.machine().now();
  bobblekin::delay_unit();
  EXPECT_EQ(fixture.machine().now() - start, 4608u * 17u / 4u);
}

// A pass costs what the machine's processor takes, whatever the count: the
// count a machine starts with is only what start-up stores.
TEST(DelayUnit, APassCostsWhatTheMachinesProcessorTakesWhateverTheCount) {
  struct Case { std::uint8_t id; std::uint16_t count; std::uint64_t cpu_cycles; };
  const Case cases[] = {
      {platform::PC_MACHINE_ID, bobblekin::PC_DELAY_UNIT_COUNT, 4608u * 17u},
      {platform::PC_MACHINE_ID, bobblekin::PCJR_DELAY_UNIT_COUNT, 2048u * 17u},
      {platform::PCJR_MACHINE_ID, bobblekin::PCJR_DELAY_UNIT_COUNT, 2048u * 38u},
      {platform::PCJR_MACHINE_ID, bobblekin::PC_DELAY_UNIT_COUNT, 4608u * 38u},
  };
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.machine_id = c.id;
    test::ProgramFixture fixture(config);
    data().delay_unit_count = c.count;
    const std::uint64_t start = fixture.machine().now();
    bobblekin::delay_unit();
    EXPECT_EQ(fixture.machine().now() - start, c.cpu_cycles / platform::CPU_CYCLES_PER_TIMER_CYCLE)
        << std::hex << int(c.id) << " counting " << std::dec << c.count;
  }
}

// The whole program, from power-on: start-up picks the delay count from the
// machine, and a tone of the delay letter lasts 24 of its units. The tones are
// played once the title tune is surely over, so only they drive port 61h.
TEST(PlayTone, StartUpGivesEachMachineItsToneLength) {
  // The PC's tone is exact; the PCjr's 2,048 passes make a unit of about 16 ms too.
  struct Case { std::uint8_t id; std::uint64_t shortest, longest; };
  const Case cases[] = {{platform::PC_MACHINE_ID, PC_TONE_CYCLES, PC_TONE_CYCLES},
                        {platform::PCJR_MACHINE_ID, platform::cycles_from_seconds(24 * 0.0155),
                         platform::cycles_from_seconds(24 * 0.0175)}};
  for (const Case c : cases) {
    platform::MachineConfig config;
    config.machine_id = c.id;
    const std::uint64_t press = platform::cycles_from_seconds(121.0);  // between the 2 and the -
    const test::Session s = test::run_session(
        "wait 1s\nkey space\nwait 200ms\ntype yn\nwait 200ms\nkey 2\nwait 120s\nkey -\nwait 2s\n", config);
    std::vector<std::uint64_t> writes;
    for (const test::TraceLine& t : s.outs_to(0x61))
      if (t.cycle >= press) writes.push_back(t.cycle);
    // The rest's speaker_on and speaker_off, twice: the second tone starts as the first ends.
    ASSERT_EQ(writes.size(), 4u) << std::hex << int(c.id);
    EXPECT_EQ(writes[1], writes[2]);
    for (const std::uint64_t length : {writes[1] - writes[0], writes[3] - writes[2]}) {
      EXPECT_GE(length, c.shortest) << std::hex << int(c.id);
      EXPECT_LE(length, c.longest) << std::hex << int(c.id);
    }
  }
}

}  // namespace
