// The tones as they come out: the 48 kHz sound of whole runs, measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sound/band_limited_synth.h"
#include "platform/clock.h"
#include "tests/harness.h"

namespace {

constexpr double RATE = host::BandLimitedSynth::SAMPLE_RATE;

// Past the title, the sound answer, a dark background, Program mode; then,
// once the title tune is surely over, W, T and the delay, two seconds apart.
std::string script(char sound) {
  return std::string("wait 1s\nkey space\nwait 200ms\ntype ") + sound +
         "n\nwait 200ms\nkey 2\nwait 120s\n"
         "key w\nwait 2s\nkey t\nwait 2s\nkey -\nwait 2s\n";
}
const std::uint64_t LETTERS_FROM = platform::cycles_from_seconds(121.0);

struct Span {
  std::uint64_t start, end;
};

// The sounding tones: each from its command byte to port 43h to the next
// write that clears port 61h bit 1.
std::vector<Span> sounding_tones(const test::Session& s) {
  std::vector<Span> spans;
  bool open = false;
  for (const test::TraceLine& t : s.trace) {
    if (t.irq || t.cycle < LETTERS_FROM) continue;
    if (t.port == 0x43) {
      spans.push_back({t.cycle, 0});
      open = true;
    } else if (t.port == 0x61 && !(t.value & 0x02) && open) {
      spans.back().end = t.cycle;
      open = false;
    }
  }
  return spans;
}

std::vector<std::uint64_t> speaker_off_cycles(const test::Session& s) {
  std::vector<std::uint64_t> c;
  for (const test::TraceLine& t : s.outs_to(0x61))
    if (t.cycle >= LETTERS_FROM && !(t.value & 0x02)) c.push_back(t.cycle);
  return c;
}

// The sample that shows the speaker as it was at a cycle.
std::size_t sample_at(std::uint64_t cycle) {
  return static_cast<std::size_t>(static_cast<double>(cycle) * RATE / platform::TIMER_HZ) +
         host::BandLimitedSynth::LATENCY_SAMPLES;
}

// The samples of a span, less a margin at each end for the edges to settle.
struct Window {
  std::size_t from, to;
};
Window inside(Span span, double margin_seconds = 0.02) {
  const auto margin = static_cast<std::size_t>(margin_seconds * RATE);
  return {sample_at(span.start) + margin, sample_at(span.end) - margin};
}

// The frequency from the rising crossings of the mean, placed between samples.
double frequency(const std::vector<std::int16_t>& a, Window w) {
  double mean = 0;
  for (std::size_t i = w.from; i < w.to; ++i) mean += a[i];
  mean /= static_cast<double>(w.to - w.from);
  double first = -1, last = -1;
  int rises = 0;
  for (std::size_t i = w.from + 1; i < w.to; ++i) {
    const double y0 = a[i - 1] - mean, y1 = a[i] - mean;
    if (y0 < 0 && y1 >= 0) {
      const double at = static_cast<double>(i - 1) + y0 / (y0 - y1);
      if (first < 0) first = at;
      last = at;
      ++rises;
    }
  }
  if (rises < 2) return 0;
  return (rises - 1) * RATE / (last - first);
}

double rms(const std::vector<std::int16_t>& a, Window w) {
  double sum = 0;
  for (std::size_t i = w.from; i < w.to; ++i) sum += static_cast<double>(a[i]) * a[i];
  return std::sqrt(sum / static_cast<double>(w.to - w.from));
}

int peak(const std::vector<std::int16_t>& a, Window w) {
  int p = 0;
  for (std::size_t i = w.from; i < w.to; ++i) p = std::max(p, std::abs(static_cast<int>(a[i])));
  return p;
}

// The run with sound on, made once for every test of it.
const test::Session& with_sound() {
  static const test::Session session = test::run_session(script('y'), {}, true);
  return session;
}

// W, T and the delay, from one run: the wink sounds C7 then G#7; the tongue
// is one unbroken C3 of two tone lengths; the delay is silent for two tone
// lengths, sound on as it is.
TEST(SoundOutput, TheLettersSoundTheirTonesAndTheDelayIsSilent) {
  const test::Session& s = with_sound();
  const std::vector<Span> tones = sounding_tones(s);
  ASSERT_EQ(tones.size(), 4u) << "W and T, two tones each";
  ASSERT_GT(s.audio.size(), sample_at(tones[3].end));
  {
    SCOPED_TRACE("the wink");
    EXPECT_NEAR(frequency(s.audio, inside(tones[0])), 2093.3, 2093.3 * 0.005);
    EXPECT_NEAR(frequency(s.audio, inside(tones[1])), 3323.6, 3323.6 * 0.005);
    EXPECT_GT(rms(s.audio, inside(tones[0])), 5000);
    EXPECT_GT(rms(s.audio, inside(tones[1])), 5000);
  }
  {
    SCOPED_TRACE("the tongue");
    const Span first = tones[2], second = tones[3];
    EXPECT_EQ(first.end, second.start);
    EXPECT_NEAR(frequency(s.audio, inside(first)), 130.8, 130.8 * 0.005);
    EXPECT_NEAR(frequency(s.audio, inside(second)), 130.8, 130.8 * 0.005);
    // No gap where one tone ends and the next begins: every 10 ms of the 48
    // units carries the note.
    const Window whole = inside({first.start, second.end});
    const auto block = static_cast<std::size_t>(0.01 * RATE);
    const double level = rms(s.audio, whole);
    for (std::size_t from = whole.from; from + block <= whole.to; from += block)
      ASSERT_GT(rms(s.audio, {from, from + block}), 0.5 * level) << "at " << (from - whole.from) / RATE << " s";
  }
  {
    SCOPED_TRACE("the delay");
    const std::vector<std::uint64_t> offs = speaker_off_cycles(s);
    // W and T end their tones four times; the delay writes the cleared bit at
    // each start and each end.
    ASSERT_EQ(offs.size(), 8u);
    const std::uint64_t tone = 470016;
    EXPECT_EQ(offs[7] - offs[4], 2 * tone);
    EXPECT_LE(peak(s.audio, inside({offs[4], offs[7]}, 0.005)), 1);
  }
}

TEST(SoundOutput, WithSoundOffTheTonesAreSilentButKeepTheirTiming) {
  const test::Session& on = with_sound();
  const test::Session off = test::run_session(script('n'), {}, true);
  EXPECT_TRUE(sounding_tones(off).empty());
  for (const test::TraceLine& t : off.trace) {
    if (!t.irq && t.cycle >= LETTERS_FROM) {
      EXPECT_NE(t.port, 0x42) << "channel 2 untouched";
    }
  }
  // Every tone ends at the same moment as with sound on.
  const std::vector<std::uint64_t> ends_on = speaker_off_cycles(on), ends_off = speaker_off_cycles(off);
  ASSERT_EQ(ends_on.size(), 8u);
  // With sound off the delay's rests write nothing as they start.
  const std::vector<std::uint64_t> expected = {ends_on[0], ends_on[1], ends_on[2], ends_on[3], ends_on[5], ends_on[7]};
  EXPECT_EQ(ends_off, expected);
  const Window letters = {sample_at(LETTERS_FROM), sample_at(ends_on[7])};
  ASSERT_GT(off.audio.size(), letters.to);
  EXPECT_LE(peak(off.audio, letters), 1);
  EXPECT_GT(peak(on.audio, letters), 10000);
}

}  // namespace
