// The sound generator as it sounds: a PCjr programmed by port writes, its
// output measured from a WAV file as a headless run writes one, and the
// synthesizer's two buses under each setting of port 61h bits 5 and 6.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/wav_file.h"
#include "host/sound/band_limited_synth.h"
#include "host/sound/sound_output.h"
#include "platform/machine.h"
#include "tests/audio_measure.h"
#include "tests/cli_run.h"

namespace {

using host::BandLimitedSynth;
using platform::Machine;
constexpr double CHIP_HZ = 3.0 * 1193182.0;

std::unique_ptr<Machine> pcjr() {
  platform::MachineConfig config;
  config.machine_id = platform::PCJR_MACHINE_ID;
  auto m = std::make_unique<Machine>(config);
  m->power_on();
  return m;
}

void pass_seconds(Machine& m, double s) {
  m.spin(platform::cycles_from_seconds(s) * platform::CPU_CYCLES_PER_TIMER_CYCLE);
}

// As the music driver writes a note: latch with the low four bits, the upper
// six, then the attenuation.
void chip_note(Machine& m, int channel, std::uint16_t divisor, int attenuation) {
  m.out(0xC0, static_cast<std::uint8_t>(0x80 | channel << 5 | (divisor & 0x0F)));
  m.out(0xC0, static_cast<std::uint8_t>(divisor >> 4 & 0x3F));
  m.out(0xC0, static_cast<std::uint8_t>(0x90 | channel << 5 | attenuation));
}

void route(Machine& m, std::uint8_t bits) { m.out(0x61, static_cast<std::uint8_t>((m.in(0x61) & 0x9F) | bits)); }

void speaker_tone(Machine& m, std::uint16_t divisor) {
  m.out(0x43, 0xB6);
  m.out(0x42, static_cast<std::uint8_t>(divisor));
  m.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  m.out(0x61, static_cast<std::uint8_t>(m.in(0x61) | 0x03));
}

// Writes the run's sound to a WAV file through the headless path and reads
// the samples back from it.
class WavRun {
 public:
  explicit WavRun(bool raw) : sound_(raw), m_(pcjr()) {
    m_->attach_audio(&sound_.sink());
  }
  ~WavRun() { m_->attach_audio(nullptr); }
  Machine& machine() { return *m_; }
  std::vector<std::int16_t> samples() {
    const auto path = std::filesystem::temp_directory_path() / ("bobblekin-chip-" + std::to_string(::getpid()) + ".wav");
    host::WavFile wav(path.string(), BandLimitedSynth::SAMPLE_RATE);
    std::string error;
    EXPECT_TRUE(wav.open(error)) << error;
    std::vector<std::int16_t> block;
    m_->sync_audio();
    sound_.render_until(m_->now(), block);
    wav.append(block);
    EXPECT_TRUE(wav.finish(error)) << error;
    const std::vector<std::int16_t> out = test::wav_samples_of(test::read_file(path));
    std::filesystem::remove(path);
    EXPECT_EQ(out, block);
    return out;
  }

 private:
  host::SoundOutput sound_;
  std::unique_ptr<Machine> m_;
};

std::size_t at_second(double s) { return static_cast<std::size_t>(s * test::AUDIO_RATE); }

TEST(ChipSound, AToneSoundsAtClockOver32TimesItsDivisor) {
  // Divisor 0 counts 1,024: the lowest note.
  for (const std::uint16_t divisor : {254, 57, 0, 1023}) {
    for (const bool raw : {true, false}) {
      WavRun run(raw);
      route(run.machine(), 0x60);
      chip_note(run.machine(), 1, divisor, 4);
      pass_seconds(run.machine(), 0.6);
      const auto out = run.samples();
      const double expected = CHIP_HZ / (32.0 * (divisor == 0 ? 1024 : divisor));
      const double measured = test::pitch_of(out, at_second(0.1), at_second(0.6));
      EXPECT_NEAR(measured, expected, expected * 0.0005) << "divisor " << divisor << (raw ? " raw" : " filtered");
      if (raw && divisor == 254) {
        RecordProperty("pitch_440_hz", std::to_string(measured));
        std::printf("divisor 254: %.3f Hz measured, %.3f Hz expected\n", measured, expected);
      }
    }
  }
}

TEST(ChipSound, EachAttenuationStepIsTwoDecibels) {
  // A held tone and its level at each attenuation, a quarter second each.
  WavRun run(true);
  route(run.machine(), 0x60);
  chip_note(run.machine(), 0, 254, 0);
  const int steps[] = {0, 1, 2, 7, 14, 15};
  for (const int a : steps) {
    run.machine().out(0xC0, static_cast<std::uint8_t>(0x90 | a));
    pass_seconds(run.machine(), 0.25);
  }
  const auto out = run.samples();
  std::vector<double> levels;
  for (std::size_t i = 0; i < std::size(steps); ++i)
    levels.push_back(test::rms_of(out, at_second(0.25 * static_cast<double>(i) + 0.05), at_second(0.25 * static_cast<double>(i + 1))));
  for (std::size_t i = 1; i + 1 < std::size(steps); ++i) {
    const double step_db = test::db(levels[i] / levels[0]);
    std::printf("attenuation %d: %.3f dB from attenuation 0\n", steps[i], step_db);
    EXPECT_NEAR(step_db, -2.0 * steps[i], 0.05) << "attenuation " << steps[i];
  }
  EXPECT_LT(levels.back(), levels[0] * 1e-4) << "15 is off";
  // Attenuation 0: a square wave of 26,000 / 3 swing at the mixer's level
  // for the audio output: its RMS is half of that.
  EXPECT_NEAR(levels[0], 0.5 * BandLimitedSynth::CHIP_FULL_STEP * host::AudioMixer::PCJR_AUDIO_OUT_LEVEL.gain(true),
              levels[0] * 0.02);
}

// The two buses of a PCjr with a 1,000 Hz tone on the speaker line and a
// A synthesizer that hears one bus alone, raw, at its own level.
BandLimitedSynth::Ears bus_alone(std::size_t bus) {
  BandLimitedSynth::Ears ears{};
  ears[bus] = {1.0, std::nullopt};
  return ears;
}

// 440 Hz tone on the chip, under each setting of port 61h bits 5 and 6.
TEST(ChipSound, Port61ChoosesWhatTheAudioOutputSounds) {
  struct Case {
    std::uint8_t bits;
    bool speaker_on_audio_out, chip_on_audio_out;
  };
  const Case cases[] = {{0x00, true, false}, {0x60, false, true}, {0x20, false, false}, {0x40, false, false}};
  for (const Case c : cases) {
    // The same run, heard once on each bus.
    auto heard_on = [&](std::size_t bus) {
      BandLimitedSynth synth(bus_alone(bus));
      const auto m = pcjr();
      m->attach_audio(&synth);
      speaker_tone(*m, 1193);
      chip_note(*m, 2, 254, 0);
      route(*m, c.bits);
      pass_seconds(*m, 0.5);
      m->sync_audio();
      std::vector<std::int16_t> out;
      synth.render_until(m->now(), out);
      m->attach_audio(nullptr);
      return out;
    };
    const auto beeper = heard_on(BandLimitedSynth::SPEAKER), audio_out = heard_on(BandLimitedSynth::AUDIO_OUT);
    const std::size_t from = at_second(0.1), to = at_second(0.5);
    const double square = 2.0 / 3.14159265358979323846;  // a square's fundamental, per unit of swing
    SCOPED_TRACE(testing::Message() << "port 61h bits 6-5 = " << (c.bits >> 5));
    // The beeper: the speaker line, always, and never the chip.
    EXPECT_NEAR(test::amplitude_at(beeper, from, to, 1000.2), square * 26000, 26000 * 0.02);
    EXPECT_LT(test::amplitude_at(beeper, from, to, 440.4), 1.0);
    EXPECT_NEAR(test::amplitude_at(audio_out, from, to, 1000.2), c.speaker_on_audio_out ? square * 26000 : 0, 26000 * 0.02);
    EXPECT_NEAR(test::amplitude_at(audio_out, from, to, 440.4), c.chip_on_audio_out ? square * 8666 : 0, 8666 * 0.02);
    if (!c.speaker_on_audio_out && !c.chip_on_audio_out) {
      EXPECT_LE(test::peak_of(audio_out, from, to), 1) << "silent";
    }
  }
}

// A tone that goes on while unheard is in step with the chip's counter when
// heard: routing it in later gives the same samples as routing it first.
TEST(ChipSound, TheChipKeepsCountingWhileNotHeard) {
  auto run = [](bool route_first, double unheard) {
    BandLimitedSynth synth(bus_alone(BandLimitedSynth::AUDIO_OUT));
    const auto m = pcjr();
    m->attach_audio(&synth);
    if (route_first) route(*m, 0x60);
    chip_note(*m, 0, 300, 3);
    pass_seconds(*m, unheard);
    if (!route_first) route(*m, 0x60);
    pass_seconds(*m, 0.3);
    m->sync_audio();
    std::vector<std::int16_t> out;
    synth.render_until(m->now(), out);
    m->attach_audio(nullptr);
    // From a tenth of a second after the switch, the high-pass having forgotten it.
    return std::vector<std::int16_t>(out.begin() + static_cast<std::ptrdiff_t>(at_second(0.45)), out.end());
  };
  // An even and an odd number of edges while unheard (146 and 147).
  for (const double unheard : {0.2, 0.2007}) {
    const auto first = run(true, unheard), later = run(false, unheard);
    ASSERT_EQ(first.size(), later.size());
    double worst = 0;
    for (std::size_t i = 0; i < first.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(first[i]) - later[i]));
    EXPECT_LT(worst, 30.0) << "of a swing of 4343, after " << unheard << " s unheard";
    EXPECT_GT(test::rms_of(first, 0, first.size()), 1000.0);
  }
}

// Three voices, changes of note and level, and the speaker line, then a held
// chord: the samples must not depend on how often they are asked for, even
// when asked for seconds at a time, further ahead than the synthesizer's ring.
TEST(ChipSound, SamplesDoNotDependOnHowTheyAreSliced) {
  auto run = [](std::uint64_t slice) {
    host::SoundOutput sound(false);
    platform::AudioSink& sink = sound.sink();
    sink.outlets(platform::SoundOutlets::pcjr);
    sink.audio_source(0, platform::AudioSource::sound_chip);
    std::vector<std::int16_t> out;
    std::uint64_t rendered = 0;
    auto render_to = [&](std::uint64_t t) {
      while (rendered + slice <= t) sound.render_until(rendered += slice, out);
    };
    std::uint32_t seed = 99;
    bool high = false;
    for (std::uint64_t t = 0; t < 1193182; t += 997) {
      render_to(t);
      seed = seed * 1664525u + 1013904223u;
      const int voice = static_cast<int>(seed >> 30) % 3;
      if ((seed >> 8) % 7 == 0) sink.chip_divisor(t, voice, static_cast<std::uint16_t>(100 + (seed >> 12) % 900));
      if ((seed >> 8) % 5 == 0) sink.chip_attenuation(t, voice, static_cast<std::uint8_t>((seed >> 16) % 16));
      if ((seed >> 8) % 3 == 0) sink.audio_source(t, (seed >> 20) % 4 ? platform::AudioSource::sound_chip
                                                                       : platform::AudioSource::speaker_line);
      sink.speaker_level(t, high = !high);
    }
    // Then a chord held for two seconds with nothing more to tell.
    sink.audio_source(1193182, platform::AudioSource::sound_chip);
    for (int v = 0; v < 3; ++v) {
      sink.chip_divisor(1193182, v, static_cast<std::uint16_t>(254 + 50 * v));
      sink.chip_attenuation(1193182, v, 2);
    }
    render_to(3 * 1193182);
    sound.render_until(3 * 1193182, out);
    return out;
  };
  const auto a = run(1193182 / 250);
  EXPECT_EQ(a.size(), 3u * 48000u);
  EXPECT_GT(test::rms_of(a, 0, a.size()), 1000.0);
  EXPECT_EQ(a, run(37));
  EXPECT_EQ(a, run(2 * 1193182));
}

}  // namespace
