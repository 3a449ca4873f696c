// The sound card's queue as the window feeds it, on SDL's dummy audio
// driver: a woken card waits for its start level before it plays, so it
// never begins by running dry on a few samples; and what waits is known to
// be silence only when it is, since a key drops such a queue to put its own
// sound first and must never cut a sound still to be heard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/window/window_audio.h"

namespace {

using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

Samples silence(int ms) { return Samples(static_cast<std::size_t>(ms * 48), 0); }
Samples tone(int ms) {
  Samples s(static_cast<std::size_t>(ms * 48));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i / 24) % 2 ? -4000 : 4000;
  return s;
}

class WindowAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(WindowAudioTest, AWokenCardPlaysOnlyOnceItHoldsItsStartLevel) {
  host::WindowAudio audio(12ms);
  if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
  audio.queue(tone(2));
  EXPECT_TRUE(audio.playing());
  EXPECT_FALSE(audio.taking());
  EXPECT_EQ(audio.queued(), 2ms);  // no silence put ahead of the sound
  audio.queue(tone(9));
  EXPECT_FALSE(audio.taking());
  audio.queue(tone(2));
  EXPECT_TRUE(audio.taking());
  audio.rest();
  EXPECT_FALSE(audio.playing());
  EXPECT_EQ(audio.queued(), 0ms);
}

TEST_F(WindowAudioTest, OnlySilenceIsQueuedWhenNoSoundWaits) {
  struct Case {
    const char* what;
    std::vector<Samples> queued;
    bool only_silence;
  };
  const Case cases[] = {
      {"silence alone", {silence(5), silence(5)}, true},
      {"a sound, then silence after it", {tone(3), silence(20)}, false},
      {"a sound ending a block", {silence(5), tone(3)}, false},
      {"a sound between silences", {silence(5), tone(1), silence(5)}, false},
      {"silence within a block after a sound", {[] {
                                                  Samples s = tone(1);
                                                  const Samples quiet = silence(10);
                                                  s.insert(s.end(), quiet.begin(), quiet.end());
                                                  return s;
                                                }()},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A start level never reached: the device takes nothing, so all of it waits.
    host::WindowAudio audio(1000ms);
    if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
    for (const Samples& block : c.queued) audio.queue(block);
    EXPECT_EQ(audio.only_silence_queued(), c.only_silence);
  }
}

TEST_F(WindowAudioTest, AfterARestTheSoundBeforeItCountsNoLonger) {
  host::WindowAudio audio(1000ms);
  if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
  audio.queue(tone(5));
  audio.rest();
  audio.queue(silence(5));
  EXPECT_TRUE(audio.only_silence_queued());
}

// Sound made ahead that will not be heard: a cut keeps what waits up to its
// point, across queueings, and knows afterwards whether only silence waits.
TEST_F(WindowAudioTest, ACutKeepsTheFirstOfWhatWaitsAndDropsTheRest) {
  struct Case {
    const char* what;
    int first_ms, then_ms;  // a tone, then silence: queued in two blocks
    int keep_ms;
    bool only_silence_after;
  };
  const Case cases[] = {
      {"into the silence", 10, 300, 40, false},
      {"into the tone", 10, 300, 4, false},
      {"nothing", 10, 300, 0, true},
      {"more than waits", 10, 20, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::WindowAudio audio(1000ms);  // never started: the device takes nothing
    if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
    const Samples first = tone(c.first_ms);
    audio.queue(first);
    audio.queue(silence(c.then_ms));
    std::uint32_t seen = 0;
    const std::uint32_t dropped = audio.cut([&](std::uint32_t waiting) {
      seen = waiting;
      return static_cast<std::uint32_t>(c.keep_ms * 48);
    });
    const std::uint32_t all = static_cast<std::uint32_t>((c.first_ms + c.then_ms) * 48);
    EXPECT_EQ(seen, all);
    const std::uint32_t kept = std::min<std::uint32_t>(all, static_cast<std::uint32_t>(c.keep_ms * 48));
    EXPECT_EQ(dropped, all - kept);
    EXPECT_EQ(audio.waiting(), kept);
    EXPECT_EQ(audio.only_silence_queued(), c.only_silence_after);
  }
}

}  // namespace
