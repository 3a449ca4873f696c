// The mixer: how loud each way out is, that nothing clips, and the small
// speakers' filters, on by default and off when raw.
#include "host/sound/audio_mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/sound/peak_limiter.h"
#include "host/sound/sound_output.h"
#include "tests/audio_measure.h"

namespace {

using host::AudioMixer;
using host::BandLimitedSynth;
using host::SpeakerFilter;
using platform::AudioSource;
using platform::SoundOutlets;

constexpr double PI = 3.14159265358979323846;

// Reports straight to a sound output, as a machine would, and renders.
struct Rig {
  explicit Rig(bool raw, SoundOutlets outlets, AudioSource source) : sound(raw) {
    sound.sink().outlets(outlets);
    sound.sink().audio_source(0, source);
  }
  std::vector<std::int16_t> render(std::uint64_t until) {
    std::vector<std::int16_t> out;
    sound.render_until(until, out);
    return out;
  }
  host::SoundOutput sound;
};

struct Setting {
  const char* name;
  SoundOutlets outlets;
  AudioSource source;
};
constexpr Setting SETTINGS[] = {{"PC", SoundOutlets::pc_speaker, AudioSource::speaker_line},
                                {"PCjr, speaker line out", SoundOutlets::pcjr, AudioSource::speaker_line},
                                {"PCjr, chip out", SoundOutlets::pcjr, AudioSource::sound_chip}};

// Everything at full level at once, every edge of every source together:
// the three voices at attenuation 0 on the same low note, the speaker line
// in step with them, from a rest; short pulses of all of them, whose edges'
// ringing adds up; and a long low note. Whatever the machine and the filter,
// no sample reaches full scale.
TEST(AudioMixer, NothingClipsWithEverySourceAtFullLevelAtOnce) {
  int loudest = 0;
  for (const Setting& s : SETTINGS) {
    for (const bool raw : {true, false}) {
      // Every voice is high from its first edge, at 16,384 chip clocks
      // (5,461 1/3 cycles), to its second, 16,368 clocks later.
      auto voices_on = [](platform::AudioSink& sink) {
        for (int v = 0; v < 3; ++v) sink.chip_divisor(0, v, 1023);
      };
      int worst = 0;
      for (std::uint64_t width = 1; width <= 160; width += 3) {
        Rig rig(raw, s.outlets, s.source);
        platform::AudioSink& sink = rig.sound.sink();
        voices_on(sink);
        sink.speaker_level(6000, true);
        for (int v = 0; v < 3; ++v) sink.chip_attenuation(6000, v, 0);
        sink.speaker_level(6000 + width, false);
        for (int v = 0; v < 3; ++v) sink.chip_attenuation(6000 + width, v, 15);
        const auto out = rig.render(20000);
        worst = std::max(worst, test::peak_of(out, 0, out.size()));
      }
      {
        // The lowest note of the chip with the speaker line's edges beside
        // each of its edges, a second long, then the all-at-once step.
        Rig rig(raw, s.outlets, s.source);
        platform::AudioSink& sink = rig.sound.sink();
        voices_on(sink);
        for (int v = 0; v < 3; ++v) sink.chip_attenuation(0, v, 0);
        bool high = false;
        for (std::uint64_t k = 0; k < 220; ++k) {
          high = !high;
          sink.speaker_level((16384 + k * 16368) / 3, high);
        }
        const auto out = rig.render(1193182);
        worst = std::max(worst, test::peak_of(out, 0, out.size()));
      }
      std::printf("%s, %s: worst peak %d (%.2f dBFS)\n", s.name, raw ? "raw" : "filtered", worst,
                  test::db(worst / 32768.0));
      EXPECT_LT(worst, 32767) << s.name << (raw ? " raw" : " filtered");
      loudest = std::max(loudest, worst);
    }
  }
  RecordProperty("worst_peak", std::to_string(loudest));
  // The test must come near the limit to show anything: the worst is loud.
  EXPECT_GT(loudest, 26000);
}

// A square wave of the speaker line at `hz`, heard by `ears` on the PCjr
// with the speaker line on the audio output, so that either bus sounds it.
std::vector<std::int16_t> heard_square(const BandLimitedSynth::Ears& ears, double hz) {
  BandLimitedSynth synth(ears);
  synth.outlets(SoundOutlets::pcjr);
  synth.audio_source(0, AudioSource::speaker_line);
  std::vector<std::int16_t> out;
  bool high = false;
  for (int k = 1;; ++k) {
    const auto t = static_cast<std::uint64_t>(std::llround(k * 1193182.0 / (2 * hz)));
    if (t >= 1193182) break;
    synth.speaker_level(t, high = !high);
  }
  synth.render_until(1193182, out);
  return out;
}

// The gain of one bus's ear at a frequency, as the machine's ears hear it
// against a raw ear: the loudspeaker's own response. Both at a level well
// below the output limiter, which must not shape what is measured.
double gain_db(bool raw, SoundOutlets outlets, std::size_t bus, double hz) {
  BandLimitedSynth::Ears ears{}, reference{};
  ears[bus] = AudioMixer::ears(outlets, raw)[bus];
  ears[bus].gain = 0.5;
  reference[bus] = {ears[bus].gain, std::nullopt};
  const auto heard = heard_square(ears, hz), plain = heard_square(reference, hz);
  return test::db(test::amplitude_at(heard, 9600, heard.size(), hz) / test::amplitude_at(plain, 9600, plain.size(), hz));
}

struct Speaker {
  const char* name;
  SoundOutlets outlets;
  std::size_t bus;
};
constexpr Speaker SPEAKERS[] = {{"PC speaker", SoundOutlets::pc_speaker, BandLimitedSynth::SPEAKER},
                                {"PCjr beeper", SoundOutlets::pcjr, BandLimitedSynth::SPEAKER},
                                {"monitor speaker", SoundOutlets::pcjr, BandLimitedSynth::AUDIO_OUT}};

TEST(AudioMixer, TheDefaultSoundsLikeSmallSpeakers) {
  for (const Speaker& s : SPEAKERS) {
    const double low = gain_db(false, s.outlets, s.bus, 80), mid = gain_db(false, s.outlets, s.bus, 1500),
                 high = gain_db(false, s.outlets, s.bus, 14000);
    std::printf("%s: 80 Hz %.1f dB, 1500 Hz %.1f dB, 14 kHz %.1f dB\n", s.name, low, mid, high);
    EXPECT_NEAR(mid, 0.0, 1.0) << s.name;
    EXPECT_LT(low, mid - 5.0) << s.name << ": a small cone moves little air below its resonance";
    EXPECT_LT(high, mid - 12.0) << s.name << ": nor follows so fast";
  }
  // Each speaker is its own: the beeper is the thinnest, the monitor's the fullest.
  EXPECT_LT(gain_db(false, SoundOutlets::pcjr, BandLimitedSynth::SPEAKER, 150),
            gain_db(false, SoundOutlets::pc_speaker, BandLimitedSynth::SPEAKER, 150) - 2.0);
  EXPECT_GT(gain_db(false, SoundOutlets::pcjr, BandLimitedSynth::AUDIO_OUT, 150),
            gain_db(false, SoundOutlets::pc_speaker, BandLimitedSynth::SPEAKER, 150) + 2.0);
}

TEST(AudioMixer, RawSoundIsFlat) {
  for (const Speaker& s : SPEAKERS) {
    for (const double hz : {40.0, 80.0, 1500.0, 6000.0, 14000.0, 19000.0})
      EXPECT_NEAR(gain_db(true, s.outlets, s.bus, hz), 0.0, 0.01) << s.name << " at " << hz << " Hz";
  }
}

TEST(AudioMixer, SilenceStaysExactlySilentThroughTheFilters) {
  // A speaker left high after a burst of tone, on every way out.
  for (const Setting& s : SETTINGS) {
    Rig rig(false, s.outlets, s.source);
    platform::AudioSink& sink = rig.sound.sink();
    sink.chip_divisor(0, 0, 200);
    sink.chip_attenuation(0, 0, 0);
    bool high = false;
    for (std::uint64_t t = 0; t < 100000; t += 301) sink.speaker_level(t, high = !high);
    sink.speaker_level(100001, true);
    sink.chip_attenuation(100001, 0, 15);
    const auto out = rig.render(2 * 1193182);
    EXPECT_GT(test::peak_of(out, 0, 4000), 1000) << s.name;
    EXPECT_EQ(test::peak_of(out, 48000, out.size()), 0) << s.name;
  }
}

// The synthesizer filters each step once and carries the filters' ringing
// a block at a time. That must sound as the loudspeakers' filters would,
// run sample by sample over each bus heard raw: through bursts on either
// bus or both, the silences between them (where a quiet ear is skipped),
// and for a caller that asks for samples a frame at a time or seconds
// ahead, and with the output limiter where the mixer's levels reach it
// (the speaker line on the PCjr's audio output). The raw buses are rounded
// to 16 bits before filtering and the ears' gains, so the two may differ by
// a unit or two at each bus's gain, never more. They are heard at half the
// speaker's swing, below the limiter's knee.
TEST(AudioMixer, EachEarHearsAsItsSpeakerFilterWouldSampleBySample) {
  constexpr double REFERENCE_GAIN = 0.5;
  for (const Setting& s : SETTINGS) {
    const auto ears = AudioMixer::ears(s.outlets, false);
    for (const std::uint64_t slice : {std::uint64_t{1193182 / 60}, std::uint64_t{3 * 1193182}}) {
      const std::string name = std::string(s.name) + ", slices of " + std::to_string(slice) + " cycles";
      host::SoundOutput sound(false);
      std::array<BandLimitedSynth, BandLimitedSynth::BUSES> buses{BandLimitedSynth(), BandLimitedSynth()};
      std::array<platform::AudioSink*, 3> sinks{&sound.sink(), &buses[0], &buses[1]};
      for (std::size_t b = 0; b < buses.size(); ++b) {
        BandLimitedSynth::Ears alone{};
        alone[b] = {REFERENCE_GAIN, std::nullopt};
        buses[b].listen(alone);
      }
      std::vector<std::int16_t> heard;
      std::array<std::vector<std::int16_t>, BandLimitedSynth::BUSES> raw;
      std::uint64_t rendered = 0;
      auto render = [&](std::uint64_t t) {
        sound.render_until(t, heard);
        for (std::size_t b = 0; b < buses.size(); ++b) buses[b].render_until(t, raw[b]);
      };
      auto render_to = [&](std::uint64_t t) {
        for (; rendered + slice <= t; rendered += slice) render(rendered + slice);
      };
      for (platform::AudioSink* sink : sinks) {
        sink->outlets(s.outlets);
        sink->audio_source(0, s.source);
      }
      // Bursts of the speaker line alone, of a voice alone, and of both, a
      // tenth of a second at most, each followed by long enough a silence
      // for the ears to come to rest.
      bool high = false;
      for (std::uint64_t burst = 0; burst < 6; ++burst) {
        const std::uint64_t from = burst * 600000, to = from + 20000 * (burst + 1);
        const bool line = burst % 3 != 1, voice = burst % 3 != 0;
        render_to(from);
        if (voice) {
          for (platform::AudioSink* sink : sinks) {
            sink->chip_divisor(from, 0, static_cast<std::uint16_t>(150 + 100 * burst));
            sink->chip_attenuation(from, 0, static_cast<std::uint8_t>(burst));
          }
        }
        for (std::uint64_t t = from; line && t < to; t += 211 + 37 * burst) {
          render_to(t);
          high = !high;
          for (platform::AudioSink* sink : sinks) sink->speaker_level(t, high);
        }
        render_to(to);
        for (platform::AudioSink* sink : sinks) sink->chip_attenuation(to, 0, 15);
      }
      render(3 * 1193182);
      ASSERT_EQ(heard.size(), 3u * 48000u) << name;

      std::vector<double> expected(heard.size(), 0.0);
      double tolerance = 0;
      for (std::size_t b = 0; b < buses.size(); ++b) {
        if (ears[b].gain == 0) continue;
        const double gain = ears[b].gain / REFERENCE_GAIN;
        tolerance += 2.5 * std::max(1.0, gain);
        host::SpeakerFilter filter(*ears[b].speaker, BandLimitedSynth::SAMPLE_RATE);
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += gain * filter.process(raw[b][i]);
      }
      double worst = 0;
      for (std::size_t i = 0; i < heard.size(); ++i)
        worst = std::max(worst, std::abs(heard[i] - host::PeakLimiter::apply(expected[i])));
      std::printf("%s: largest difference %.2f\n", name.c_str(), worst);
      EXPECT_GT(test::peak_of(heard, 0, heard.size()), 500) << name;
      EXPECT_LT(worst, tolerance) << name;
    }
  }
}

}  // namespace

namespace {

// The output limiter leaves everything up to its knee exactly as it is, and
// bends what lies above smoothly and in order, never past its ceiling,
// however far above: what the worst port writes rely on not to clip.
TEST(PeakLimiter, PassesUpToTheKneeAndBendsAboveItBelowTheCeiling) {
  using host::PeakLimiter;
  for (const double x : {0.0, 1.0, -1.0, 12345.678, 23790.0, PeakLimiter::KNEE, -PeakLimiter::KNEE})
    EXPECT_EQ(PeakLimiter::apply(x), x) << x;
  double previous = PeakLimiter::KNEE;
  for (const double x : {26000.5, 26100.0, 27000.0, 29000.0, 32767.0, 60000.0, 1e6, 1e12}) {
    const double y = PeakLimiter::apply(x);
    EXPECT_GE(y, previous) << x << ": the louder stays the louder";
    EXPECT_LE(y, PeakLimiter::CEILING) << x;
    EXPECT_LE(y, x) << x;
    EXPECT_EQ(PeakLimiter::apply(-x), -y) << x << ": both halves of a wave alike";
    previous = y;
  }
  // No corner at the knee: just past it the curve still rises one for one.
  EXPECT_NEAR(PeakLimiter::apply(PeakLimiter::KNEE + 1.0) - PeakLimiter::KNEE, 1.0, 1e-3);
}

}  // namespace
