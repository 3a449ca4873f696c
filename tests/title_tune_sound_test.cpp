// The title tune as it is heard: the whole tune rendered on both machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/audio_measure.h"
#include "tests/harness.h"

namespace {

// The whole tune and a little after it, with the title and the first
// question on the screen.
std::vector<std::int16_t> tune_on(std::uint8_t machine_id, bool raw) {
  platform::MachineConfig config;
  config.machine_id = machine_id;
  return test::run_session("wait 84s\n", config, true, raw).audio;
}

std::size_t first_sound(const std::vector<std::int16_t>& audio) {
  for (std::size_t i = 0; i < audio.size(); ++i)
    if (std::abs(audio[i]) > 300) return i;
  return audio.size();
}

TEST(TitleTuneSound, PcjrFirstChordSoundsItsThreeNotes) {
  // Bass C3, harmony E4, melody C6, each held a beat (3 units, 448 ms).
  for (bool raw : {false, true}) {
    const std::vector<std::int16_t> audio = tune_on(platform::PCJR_MACHINE_ID, raw);
    const std::size_t start = first_sound(audio);
    ASSERT_LT(start, static_cast<std::size_t>(0.2 * test::AUDIO_RATE)) << "the tune begins at start-up";
    const std::size_t from = start + 960, to = from + 9600;
    const double c3 = test::amplitude_at(audio, from, to, 130.81);
    const double e4 = test::amplitude_at(audio, from, to, 329.63);
    const double c6 = test::amplitude_at(audio, from, to, 1046.50);
    // Notes that are not in the chord stay far below the ones that are.
    const double strongest_stranger = std::max({test::amplitude_at(audio, from, to, 146.83),
                                                test::amplitude_at(audio, from, to, 293.66),
                                                test::amplitude_at(audio, from, to, 880.00)});
    for (double note : {c3, e4, c6}) EXPECT_GT(note, 10 * strongest_stranger) << (raw ? "raw" : "filtered");
    // The speaker's high-pass takes some of the low C away, the raw output none.
    if (raw) {
      EXPECT_NEAR(c3 / c6, 1.0, 0.15);
    } else {
      EXPECT_LT(c3 / c6, 0.85);
    }
  }
}

TEST(TitleTuneSound, NothingClipsOverTheWholeTuneOnEitherMachine) {
  for (std::uint8_t id : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    for (bool raw : {false, true}) {
      const std::vector<std::int16_t> audio = tune_on(id, raw);
      ASSERT_GT(audio.size(), static_cast<std::size_t>(80 * test::AUDIO_RATE));
      EXPECT_LT(test::peak_of(audio, 0, audio.size()), 32000) << int(id) << (raw ? " raw" : " filtered");
      // And it is heard: far above silence for the eighty seconds it plays.
      EXPECT_GT(test::rms_of(audio, 0, static_cast<std::size_t>(80 * test::AUDIO_RATE)), 500.0);
    }
  }
}

TEST(TitleTuneSound, TuneEndsAfterEightySecondsAndSilenceFollows) {
  for (std::uint8_t id : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    const std::vector<std::int16_t> audio = tune_on(id, false);
    const auto at = [](double s) { return static_cast<std::size_t>(s * test::AUDIO_RATE); };
    EXPECT_GT(test::rms_of(audio, at(78.0), at(79.5)), 300.0) << int(id);
    EXPECT_LT(test::peak_of(audio, at(81.5), audio.size()), 40) << int(id);
  }
}

}  // namespace
