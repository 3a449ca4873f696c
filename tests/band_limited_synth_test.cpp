#include "host/sound/band_limited_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using host::BandLimitedSynth;

constexpr std::uint64_t CLOCK = 1193182;
constexpr int RATE = BandLimitedSynth::SAMPLE_RATE;
constexpr double PI = 3.14159265358979323846;

std::uint64_t cycles_for_seconds(double s) { return static_cast<std::uint64_t>(s * CLOCK); }

// What the timer's square-wave mode does with an odd divisor: high for the
// longer half, low for the shorter.
template <typename Edge>
void square_edges(std::uint32_t divisor, std::uint64_t end, Edge edge) {
  const std::uint64_t high = (divisor + 1) / 2;
  const std::uint64_t low = divisor / 2;
  for (std::uint64_t t = 0; t < end; t += high + low) {
    edge(t, true);
    if (t + high < end) edge(t + high, false);
  }
}

std::vector<std::int16_t> synth_square(std::uint32_t divisor, double seconds) {
  BandLimitedSynth synth;
  std::vector<std::int16_t> out;
  const std::uint64_t end = cycles_for_seconds(seconds);
  // Render in frame-sized slices, as the machine's front end does.
  const std::uint64_t frame = CLOCK / 60;
  std::uint64_t rendered_to = 0;
  square_edges(divisor, end, [&](std::uint64_t t, bool level) {
    while (t >= rendered_to + frame) {
      rendered_to += frame;
      synth.render_until(rendered_to, out);
    }
    synth.speaker_level(t, level);
  });
  synth.render_until(end, out);
  return out;
}

// The same square wave looked at only at each sample's instant, as a
// non-band-limited player would, at the same swing around zero.
std::vector<std::int16_t> naive_square(std::uint32_t divisor, double seconds) {
  const std::uint64_t high = (divisor + 1) / 2;
  const auto count = static_cast<std::size_t>(seconds * RATE);
  std::vector<std::int16_t> out(count);
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint64_t t = (n * CLOCK + RATE - 1) / RATE;  // first cycle at or after sample n
    const bool is_high = t % divisor < high;
    out[n] = static_cast<std::int16_t>(is_high ? BandLimitedSynth::STEP_HEIGHT / 2 : -BandLimitedSynth::STEP_HEIGHT / 2);
  }
  return out;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 100; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Share of a block's energy, in dB, that lies away from the harmonics of
// `f0`. A Kaiser window with beta 16 has its main lobe within 5.2 bins and
// side lobes far below anything measured here, so +-GUARD bins around each
// harmonic hold all of the tone's own leakage.
double out_of_harmonic_db(const std::vector<std::int16_t>& x, std::size_t start, double f0) {
  constexpr std::size_t N = 1 << 14;
  constexpr int GUARD = 8;
  constexpr double BETA = 16;
  std::vector<std::complex<double>> a(N);
  for (std::size_t i = 0; i < N; ++i) {
    const double u = 2.0 * static_cast<double>(i) / N - 1.0;
    a[i] = bessel_i0(BETA * std::sqrt(1.0 - u * u)) * x[start + i];
  }
  fft(a);
  const double bin_hz = static_cast<double>(RATE) / N;
  std::vector<bool> harmonic(N / 2 + 1, false);
  for (double f = f0; f < RATE / 2.0; f += f0) {
    const long centre = std::lround(f / bin_hz);
    for (long b = centre - GUARD; b <= centre + GUARD; ++b) {
      if (b >= 0 && b <= static_cast<long>(N / 2)) harmonic[static_cast<std::size_t>(b)] = true;
    }
  }
  double total = 0, outside = 0;
  for (std::size_t b = 0; b <= N / 2; ++b) {
    const double e = std::norm(a[b]);
    total += e;
    if (!harmonic[b]) outside += e;
  }
  return 10.0 * std::log10(outside / total);
}

// Frequency from the rising zero crossings in [from, to) seconds, each
// placed between its two samples by linear interpolation.
double pitch_hz(const std::vector<std::int16_t>& x, double from, double to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (auto n = static_cast<std::size_t>(from * RATE); n < static_cast<std::size_t>(to * RATE); ++n) {
    if (x[n - 1] < 0 && x[n] >= 0) {
      const double t = static_cast<double>(n - 1) + static_cast<double>(-x[n - 1]) / (x[n] - x[n - 1]);
      if (crossings == 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) * static_cast<double>(RATE) / (last - first);
}

int peak(const std::vector<std::int16_t>& x, std::size_t from) {
  int p = 0;
  for (std::size_t i = from; i < x.size(); ++i) p = std::max(p, std::abs(static_cast<int>(x[i])));
  return p;
}

TEST(BandLimitedSynth, HighSquareWaveHasNoAliasing) {
  constexpr std::uint32_t DIVISOR = 359;  // G#7
  const double f0 = static_cast<double>(CLOCK) / DIVISOR;
  // The block starts at 0.15 s, when the high-pass has long settled.
  const std::size_t start = RATE * 15 / 100;

  const double synth_db = out_of_harmonic_db(synth_square(DIVISOR, 0.5), start, f0);
  const double naive_db = out_of_harmonic_db(naive_square(DIVISOR, 0.5), start, f0);
  RecordProperty("out_of_harmonic_db", std::to_string(synth_db));
  RecordProperty("naive_out_of_harmonic_db", std::to_string(naive_db));
  std::printf("out-of-harmonic energy: synth %.1f dB, point-sampled %.1f dB\n", synth_db, naive_db);

  // Measured: synth -92.3 dB, point-sampled -13.0 dB (every harmonic above
  // 24 kHz folds back below it). The synth's figure is the 16-bit rounding
  // floor; the largest folded harmonic (the 9th, at 18.1 kHz) is at -109 dB.
  // Rounding edges to the nearest of the 256 phases without interpolating
  // would give about -62 dB, and a kernel with a weak window (Kaiser beta 4)
  // about -80 dB, so -85 dB catches either while leaving margin over the
  // floor.
  EXPECT_LT(synth_db, -85.0);
  // The measurement itself must see aliasing where there is some.
  EXPECT_GT(naive_db, -20.0);
}

TEST(BandLimitedSynth, PitchFollowsTheDivisor) {
  struct Case {
    std::uint32_t divisor;
    double hz;
  };
  for (const Case c : {Case{359, 3323.6}, Case{9121, 130.8}}) {
    const auto out = synth_square(c.divisor, 0.5);
    EXPECT_NEAR(pitch_hz(out, 0.05, 0.45), c.hz, c.hz * 0.001) << "divisor " << c.divisor;
  }
}

TEST(BandLimitedSynth, SquareWavesPeakNearMinusSixDbfs) {
  // G#7, 1 kHz and C3. Lower notes peak a little higher, as the high-pass
  // tilts their long flat halves.
  for (const std::uint32_t divisor : {359u, 1193u, 9121u}) {
    const auto out = synth_square(divisor, 0.5);
    const double dbfs = 20.0 * std::log10(peak(out, RATE / 4) / 32768.0);
    EXPECT_GT(dbfs, -7.5) << "divisor " << divisor;
    EXPECT_LT(dbfs, -4.5) << "divisor " << divisor;
  }
}

// The widest swings: a lone step, a short pulse after a rest (the kernel's
// ringing from both edges adds up for pulses near 60 cycles), and the lowest
// note the timer can make. None may reach the clamp at full scale.
TEST(BandLimitedSynth, NoPatternClips) {
  int widest = 0;
  for (std::uint64_t width = 1; width <= 120; ++width) {
    for (std::uint64_t offset = 0; offset < 25; offset += 4) {
      BandLimitedSynth synth;
      std::vector<std::int16_t> out;
      synth.speaker_level(10000 + offset, true);
      synth.speaker_level(10000 + offset + width, false);
      synth.render_until(20000, out);
      widest = std::max(widest, peak(out, 0));
    }
  }
  EXPECT_GT(widest, BandLimitedSynth::STEP_HEIGHT);
  EXPECT_LT(widest, 32767);

  BandLimitedSynth synth;
  std::vector<std::int16_t> out;
  synth.speaker_level(1000, true);
  synth.render_until(CLOCK / 10, out);
  EXPECT_LT(peak(out, 0), 32767);

  EXPECT_LT(peak(synth_square(65535, 0.5), 0), 32767);
}

TEST(BandLimitedSynth, NothingAudibleGivesExactZeros) {
  struct Case {
    const char* name;
    void (*feed)(BandLimitedSynth&);
  };
  const Case cases[] = {
      {"no reports", [](BandLimitedSynth&) {}},
      {"low, repeated", [](BandLimitedSynth& s) {
         for (std::uint64_t t = 0; t < CLOCK / 2; t += 997) s.speaker_level(t, false);
       }},
      {"up and down at the same cycle", [](BandLimitedSynth& s) {
         for (std::uint64_t t = 5; t < CLOCK / 2; t += 1234) {
           s.speaker_level(t, true);
           s.speaker_level(t, false);
         }
       }},
  };
  for (const Case& c : cases) {
    BandLimitedSynth synth;
    c.feed(synth);
    std::vector<std::int16_t> out;
    synth.render_until(CLOCK / 2, out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(RATE / 2)) << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; })) << c.name;
  }
}

TEST(BandLimitedSynth, HeldLevelDecaysToSilence) {
  BandLimitedSynth synth;
  std::vector<std::int16_t> out;
  synth.speaker_level(CLOCK / 100, true);
  synth.render_until(CLOCK, out);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(RATE));
  EXPECT_GT(peak(out, 0), 20000);
  // About 10.6 ms time constant: below a quarter after 25 ms...
  const std::size_t step_at = RATE / 100 + BandLimitedSynth::LATENCY_SAMPLES;
  EXPECT_LT(std::abs(out[step_at + RATE / 40]), peak(out, 0) / 4);
  // ...and exact silence after half a second.
  EXPECT_EQ(peak(out, RATE / 2), 0);
}

// The sample count and the samples must not depend on how the caller
// slices its calls, and two runs of the same input must agree exactly.
TEST(BandLimitedSynth, OutputIsDeterministicAndIndependentOfSlicing) {
  auto run = [](std::uint64_t slice) {
    BandLimitedSynth synth;
    std::vector<std::int16_t> out;
    std::uint32_t seed = 12345;
    std::uint64_t t = 0, rendered = 0;
    bool level = false;
    const std::uint64_t end = CLOCK * 2;
    while (t < end) {
      seed = seed * 1664525u + 1013904223u;
      t += (seed >> 16) % 3000;  // includes several changes at one cycle
      level = !level;
      synth.speaker_level(t, level);
      while (rendered + slice <= t) {
        rendered += slice;
        synth.render_until(rendered, out);
      }
    }
    synth.render_until(end + CLOCK, out);
    return out;
  };
  const auto a = run(CLOCK / 60);
  const auto b = run(CLOCK / 60);
  const auto c = run(37);
  const auto d = run(CLOCK);  // further behind than the synth buffers
  EXPECT_EQ(a.size(), static_cast<std::size_t>(RATE) * 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, d);
  EXPECT_GT(peak(a, 0), 1000);
}

TEST(BandLimitedSynth, RendersExactlyTheSamplesBeforeTheCycle) {
  // Sample n is at n * 1193182 / 48000 cycles: sample 24 at 596591 / 1000.
  struct Case {
    std::uint64_t cycle;
    std::size_t samples;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{24, 1}, Case{25, 2}, Case{597, 25}, Case{CLOCK, 48000},
                       Case{CLOCK + 1, 48001}}) {
    BandLimitedSynth synth;
    std::vector<std::int16_t> out;
    synth.render_until(c.cycle, out);
    EXPECT_EQ(out.size(), c.samples) << "cycle " << c.cycle;
  }
}

}  // namespace

namespace {

// FNV-1a over the samples' bytes, low byte first.
std::uint64_t fingerprint(const std::vector<std::int16_t>& samples) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::int16_t s : samples) {
    for (const unsigned byte : {static_cast<unsigned>(s) & 0xFFu, (static_cast<unsigned>(s) >> 8) & 0xFFu}) {
      h ^= byte;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// A busy stretch of a PCjr heard both ways: the speaker line toggling at
// changing pitches, the three tone channels at changing divisors and
// attenuations, the audio output switched between its sources, and the
// samples asked for in slices of every size.
std::vector<std::int16_t> busy_pcjr(const BandLimitedSynth::Ears& ears) {
  BandLimitedSynth synth(ears);
  synth.outlets(platform::SoundOutlets::pcjr);
  std::vector<std::int16_t> out;
  std::uint32_t seed = 2024;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  std::uint64_t t = 0, rendered = 0;
  bool level = false;
  const std::uint64_t end = CLOCK * 3;
  while (t < end) {
    const std::uint32_t r = next();
    t += (r >> 20) % 4000 + (r % 7 == 0 ? 20000 : 0);
    switch (r % 11) {
      case 0: synth.audio_source(t, static_cast<platform::AudioSource>((r >> 8) % 3)); break;
      case 1: case 2: synth.chip_divisor(t, static_cast<int>((r >> 4) % 3), static_cast<std::uint16_t>(1 + (r >> 12) % 1023)); break;
      case 3: synth.chip_attenuation(t, static_cast<int>((r >> 4) % 3), static_cast<std::uint8_t>((r >> 14) % 16)); break;
      default: synth.speaker_level(t, level = !level); break;
    }
    const std::uint64_t slice = 1 + (r >> 9) % 30000;
    while (rendered + slice <= t) synth.render_until(rendered += slice, out);
  }
  synth.render_until(end + CLOCK, out);
  return out;
}

}  // namespace

// The samples of fixed patterns are the ones these figures were taken from:
// a change to the synthesizer that is meant to keep its samples (how its
// loops are written, when its tables are made) must leave them as they are.
TEST(BandLimitedSynth, BusyPatternsGiveTheSamplesTheyAlwaysGave) {
  using Ear = BandLimitedSynth::Ear;
  struct Case {
    const char* name;
    BandLimitedSynth::Ears ears;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"both buses raw", {Ear{1.0, std::nullopt}, Ear{0.8, std::nullopt}}, 0x53e1458405e8a64dull},
      {"both through speakers", {Ear{0.5, host::PCJR_BEEPER}, Ear{0.7, host::MONITOR_SPEAKER}}, 0xd513c079a024610bull},
      {"the audio output alone", {Ear{}, Ear{1.0, host::PC_SPEAKER}}, 0xda99c90d6e075c02ull},
  };
  for (const Case& c : cases) {
    const auto samples = busy_pcjr(c.ears);
    EXPECT_GT(peak(samples, 0), 1000) << c.name;
    EXPECT_EQ(fingerprint(samples), c.expected) << c.name << ": 0x" << std::hex << fingerprint(samples);
  }
}
