// The PCjr's sound generator as a program sees it: bytes to port C0h, and
// what the machine tells its audio sink of them and of port 61h's choice.
#include "platform/sn76496.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/bus_recorder.h"

namespace {

using platform::AudioSource;
using platform::Machine;

// The id decides whether there is a sound generator to write to: the same bytes that set registers
// on the PCjr leave them alone on the PC.
std::unique_ptr<Machine> machine(std::uint8_t id) {
  platform::MachineConfig config;
  config.machine_id = id;
  auto m = std::make_unique<Machine>(config);
  m->power_on();
  return m;
}

// One call to the sink. An audio source belongs to no channel and is given channel 0, so that
// whole lists can be compared with ==.
struct Report {
  std::uint64_t cycle;
  char what;  // 'd' divisor, 'a' attenuation, 's' audio source
  int channel;
  int value;
  bool operator==(const Report&) const = default;
};

// Keeps the sink's calls in the order they come. The outlets are told without a cycle and go in a
// list of their own; speaker levels are dropped, so the line's movements do not appear among the
// reports.
class Recorder final : public platform::AudioSink {
 public:
  void outlets(platform::SoundOutlets o) override { outlets_told.push_back(o); }
  void speaker_level(std::uint64_t, bool) override {}
  void audio_source(std::uint64_t cycle, AudioSource s) override { reports.push_back({cycle, 's', 0, static_cast<int>(s)}); }
  void chip_divisor(std::uint64_t cycle, int channel, std::uint16_t d) override { reports.push_back({cycle, 'd', channel, d}); }
  void chip_attenuation(std::uint64_t cycle, int channel, std::uint8_t a) override {
    reports.push_back({cycle, 'a', channel, a});
  }
  std::vector<platform::SoundOutlets> outlets_told;
  std::vector<Report> reports;
};

struct Registers {
  std::array<int, 3> divisors;
  std::array<int, 4> attenuations;
  int noise;
  bool operator==(const Registers&) const = default;
};

Registers registers_of(const platform::Sn76496& chip) {
  return {{chip.divisor(0), chip.divisor(1), chip.divisor(2)},
          {chip.attenuation(0), chip.attenuation(1), chip.attenuation(2), chip.attenuation(3)},
          chip.noise_control()};
}

constexpr Registers POWER_ON = {{0, 0, 0}, {15, 15, 15, 15}, 0};

TEST(Sn76496, LatchAndDataBytesSetTheRegisters) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Registers expected;
  };
  // A byte with bit 7 set is a latch: bits 6 and 5 pick the channel, bit 4 picks attenuation over
  // divisor, and the low four bits are data. So 0x8E puts 0xE in the low bits of tone 0, and the
  // data byte 0x0F supplies the upper six: 0x0F shifted left by four, plus 0xE, is 0x0FE. For 0x7F
  // only 0x3F counts, which with the latched 5 gives 0x3F5. Attenuation and noise take a data
  // byte's low bits as their new value.
  const Case cases[] = {
      {"power-on: every channel silent", {}, POWER_ON},
      {"tone 0: low four bits, then the upper six", {0x8E, 0x0F}, {{0x0FE, 0, 0}, {15, 15, 15, 15}, 0}},
      {"tone 2, the highest divisor", {0xCF, 0x3F}, {{0, 0, 0x3FF}, {15, 15, 15, 15}, 0}},
      {"a data byte's bits 7 and 6 are not the divisor's", {0xA5, 0x7F}, {{0, 0x3F5, 0}, {15, 15, 15, 15}, 0}},
      {"a new latch changes only the low bits", {0x8E, 0x0F, 0x83}, {{0x0F3, 0, 0}, {15, 15, 15, 15}, 0}},
      {"a second data byte changes only the high bits", {0x8E, 0x0F, 0x21}, {{0x21E, 0, 0}, {15, 15, 15, 15}, 0}},
      {"attenuations of every channel", {0x90, 0xB7, 0xD9, 0xF2}, {{0, 0, 0}, {0, 7, 9, 2}, 0}},
      {"a data byte after an attenuation latch replaces it", {0xB3, 0x0C}, {{0, 0, 0}, {15, 12, 15, 15}, 0}},
      {"the noise register, latched and then data", {0xE5, 0x03}, {{0, 0, 0}, {15, 15, 15, 15}, 3}},
      {"the driver's way: latch+low, high, then attenuation",
       {0x80 | 0x40 | 0x0D, 0x2A, 0x90 | 0x40 | 7},
       {{0, 0, 0x2AD}, {15, 15, 7, 15}, 0}},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so no latch is carried over from the one before.
    const auto m = machine(platform::PCJR_MACHINE_ID);
    for (const std::uint8_t b : c.bytes) m->out(0xC0, b);
    EXPECT_EQ(registers_of(m->sound_chip()), c.expected) << c.what;
  }
}

TEST(Sn76496, ReportsEachChangeWithItsCycle) {
  const auto m = machine(platform::PCJR_MACHINE_ID);
  Recorder sink;
  m->attach_audio(&sink);
  ASSERT_EQ(sink.outlets_told, std::vector{platform::SoundOutlets::pcjr});
  m->spin(4000);
  const std::uint64_t t0 = m->now();
  m->out(0xC0, 0x8E);  // divisor 0x00E
  m->out(0xC0, 0x0F);  // divisor 0x0FE
  m->out(0xC0, 0x95);  // attenuation 5
  m->out(0xC0, 0x95);  // the same again: no change to tell
  m->spin(400);
  const std::uint64_t t1 = m->now();
  // This depends on 0x95 being the last latch: the data byte goes to channel 0's attenuation and
  // not to its divisor.
  m->out(0xC0, 0x0F);  // attenuation 15 by a data byte
  m->out(0xC0, 0xE4);  // noise: kept, but nothing sounds of it
  m->out(0xC0, 0xFF);  // noise attenuation: already 15
  // The sink is declared after the machine and is destroyed before it, so it is detached first.
  m->attach_audio(nullptr);
  // The first report comes from attaching the sink, which tells the source in force at once. Both
  // halves of the divisor are told separately, at the same cycle.
  const std::vector<Report> expected = {{0, 's', 0, static_cast<int>(AudioSource::speaker_line)},
                                        {t0, 'd', 0, 0x00E}, {t0, 'd', 0, 0x0FE}, {t0, 'a', 0, 5}, {t1, 'a', 0, 15}};
  EXPECT_EQ(sink.reports, expected);
  // Spinning 400 moves the clock by 100 cycles, and the four writes before it add nothing.
  EXPECT_EQ(t1 - t0, 100u);
}

TEST(Sn76496, ThePcHasNoSoundGeneratorButTheTraceShowsTheWrites) {
  const auto m = machine(platform::PC_MACHINE_ID);
  Recorder sink;
  m->attach_audio(&sink);
  test::BusRecorder trace;
  m->attach_observer(&trace);
  for (const std::uint8_t b : {0x8E, 0x0F, 0x90}) m->out(0xC0, b);
  // Sets bits 5 and 6, which on a PCjr would choose the sound chip; here no source is reported.
  m->out(0x61, static_cast<std::uint8_t>(m->in(0x61) | 0x60));
  m->attach_observer(nullptr);
  m->attach_audio(nullptr);
  EXPECT_EQ(registers_of(m->sound_chip()), POWER_ON);
  EXPECT_EQ(sink.outlets_told, std::vector{platform::SoundOutlets::pc_speaker});
  EXPECT_TRUE(sink.reports.empty()) << "no chip and no audio output on the PC";
  const auto outs = trace.outs();
  // Three writes to the chip's port and one to 61h: the observer sees them even though no chip
  // takes them.
  ASSERT_EQ(outs.size(), 4u);
  EXPECT_EQ(outs[0].port, 0xC0);
  EXPECT_EQ(outs[0].value, 0x8E);
  EXPECT_EQ(outs[2].port, 0xC0);
  EXPECT_EQ(outs[2].value, 0x90);
}

TEST(Sn76496, Port61Bits5And6ChooseTheAudioOutputsSource) {
  const auto m = machine(platform::PCJR_MACHINE_ID);
  EXPECT_EQ(m->in(0x61) & 0x60, 0) << "power-on: the speaker line";
  Recorder sink;
  m->attach_audio(&sink);
  struct Case {
    std::uint8_t bits;
    AudioSource source;
  };
  // Read-modify-write, as a driver does; each change is told once.
  const Case cases[] = {{0x60, AudioSource::sound_chip}, {0x60, AudioSource::sound_chip}, {0x20, AudioSource::nothing},
                        {0x40, AudioSource::nothing},    {0x00, AudioSource::speaker_line}, {0x60, AudioSource::sound_chip}};
  // Attaching tells the speaker line first. Of the six writes, four change the source: to the
  // chip, to nothing, back to the speaker line and to the chip again. Going from 0x20 to 0x40
  // changes the bits but not the source, so it is not told.
  std::vector<Report> expected = {{m->now(), 's', 0, static_cast<int>(AudioSource::speaker_line)}};
  AudioSource last = AudioSource::speaker_line;
  for (const Case c : cases) {
    m->spin(40);
    // 0x9F clears bits 5 and 6 and keeps the others. The write does not move the clock, so now()
    // read afterwards is still the cycle of the change.
    m->out(0x61, static_cast<std::uint8_t>((m->in(0x61) & 0x9F) | c.bits));
    EXPECT_EQ(m->in(0x61) & 0x9F, 0x0C) << "the other bits are kept";
    if (c.source != last) expected.push_back({m->now(), 's', 0, static_cast<int>(c.source)});
    last = c.source;
  }
  m->attach_audio(nullptr);
  EXPECT_EQ(sink.reports, expected);
}

}  // namespace
