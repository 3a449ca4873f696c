// The sound card as the real-time core drives it, on SDL's dummy audio
// driver: queueing starts it, a rest empties it, and a cut, made with the
// device held still, keeps exactly what it is given of what waits and drops
// the rest. When it starts, how long it rests and what a cut keeps are the
// core's (tests/real_time_core_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/window/window_audio.h"

namespace {

using Samples = std::vector<std::int16_t>;
constexpr std::uint32_t SLACK = 4 * host::WindowAudio::DEVICE_SAMPLES;  // what the device may take meanwhile

Samples tone(int ms) {
  Samples s(static_cast<std::size_t>(ms * 48));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i / 24) % 2 ? -4000 : 4000;
  return s;
}

class WindowAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(WindowAudioTest, QueueingStartsTheCardAndARestEmptiesIt) {
  host::WindowAudio audio;
  if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
  const Samples s = tone(500);
  audio.queue(s, 1000 + s.size(), 0);
  EXPECT_LE(audio.waiting(), s.size());
  EXPECT_GE(audio.waiting() + SLACK, s.size());
  audio.rest();
  EXPECT_EQ(audio.waiting(), 0u);
  audio.close();
  EXPECT_FALSE(audio.open());
  EXPECT_TRUE(audio.live());  // the next sound opens it again
  audio.queue(s, 2000 + s.size(), 0);
  EXPECT_TRUE(audio.open());
  EXPECT_GT(audio.waiting(), 0u);
}

TEST_F(WindowAudioTest, ACutKeepsWhatItIsGivenOfWhatWaitsAndDropsTheRest) {
  struct Case {
    const char* what;
    int keep_ms;  // past where the card plays
  };
  const Case cases[] = {{"some", 40}, {"nothing", 0}, {"more than waits", 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::WindowAudio audio;
    if (!audio.live()) GTEST_SKIP() << "no dummy audio device";
    const Samples s = tone(500);
    const std::uint64_t first = 5000, end = first + s.size();
    audio.queue(s, end, 0);
    std::uint64_t seen = 0;
    std::uint32_t kept = 0;
    audio.cut([&](std::uint64_t playing) {
      seen = playing;
      const std::uint64_t to = std::min<std::uint64_t>(playing + c.keep_ms * 48, end);
      kept = static_cast<std::uint32_t>(to - playing);
      return host::SoundDevice::Kept{to, std::span<const std::int16_t>(s).subspan(playing - first, kept)};
    });
    EXPECT_GE(seen, first);
    EXPECT_LE(seen, first + SLACK);
    EXPECT_LE(audio.waiting(), kept);
    EXPECT_GE(audio.waiting() + SLACK, kept);
  }
}

}  // namespace
