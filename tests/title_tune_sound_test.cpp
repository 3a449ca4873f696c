// The title tune as it is heard: the whole tune rendered on both machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <map>
#include <utility>

#include "host/sound/peak_limiter.h"
#include "tests/audio_measure.h"
#include "tests/harness.h"
#include "tools/loudness.h"

namespace {

std::vector<std::int16_t> session_sound(const std::string& script, std::uint8_t machine_id, bool raw) {
  platform::MachineConfig config;
  config.machine_id = machine_id;
  return test::run_session(script, config, true, raw).audio;
}

// The whole tune and a little after it, with the title and the first
// question on the screen; made once for each machine and way of hearing.
const std::vector<std::int16_t>& tune_on(std::uint8_t machine_id, bool raw) {
  static std::map<std::pair<std::uint8_t, bool>, std::vector<std::int16_t>> made;
  auto [at, fresh] = made.try_emplace({machine_id, raw});
  if (fresh) at->second = session_sound("wait 84s\n", machine_id, raw);
  return at->second;
}

// The sound questions answered, then, once the tune is over (at 84 s), a
// program of all six expression letters run: their tones alone.
constexpr const char* SIX_LETTERS_AFTER_THE_TUNE =
    "wait 3s\nkey space\nwait 200ms\nkey y\nkey n\nwait 81s\n"
    "key 2\nwait 50ms\nkey space\ntype WCSFTE\nwait 50ms\nkey enter\nwait 20s\n";
// The same questions, and a line of expressions run straight away, over the
// tune: the loudest that the program itself gets.
constexpr const char* EXPRESSIONS_OVER_THE_TUNE =
    "wait 3s\nkey space\nwait 200ms\nkey y\nkey n\nwait 50ms\n"
    "key 2\nwait 50ms\nkey space\ntype WCSFTEWCSFTEWCSFTEWCSFTEWCSFTEWCSFTEWCS\nwait 50ms\nkey enter\nwait 80s\n";

struct Hearing {
  const char* name;
  std::uint8_t machine_id;
  bool raw;
};
constexpr Hearing HEARINGS[] = {{"PC, filtered", platform::PC_MACHINE_ID, false},
                                {"PC, raw", platform::PC_MACHINE_ID, true},
                                {"PCjr, filtered", platform::PCJR_MACHINE_ID, false},
                                {"PCjr, raw", platform::PCJR_MACHINE_ID, true}};

// What a parent hears: the tune at the level of music streamed for the home
// on either machine, filtered or raw; the expressions' tones near it, not
// jumping out of it; and no true peak above -1 dBTP, even with the tones
// over the tune's loudest bars.
TEST(TitleTuneSound, BothMachinesPlayTheTuneAndTheTonesAtOneComfortableLevel) {
  for (const Hearing& h : HEARINGS) {
    const std::vector<std::int16_t>& tune = tune_on(h.machine_id, h.raw);
    const tools::Loudness heard = tools::loudness_of(tune);
    const std::vector<std::int16_t> letters = session_sound(SIX_LETTERS_AFTER_THE_TUNE, h.machine_id, h.raw);
    const tools::Loudness tones =
        tools::loudness_of(letters, static_cast<std::size_t>(84 * test::AUDIO_RATE), letters.size());
    const tools::Loudness over = tools::loudness_of(session_sound(EXPRESSIONS_OVER_THE_TUNE, h.machine_id, h.raw));
    std::printf("%s: tune %.1f LUFS, %.1f dBTP; tones loudest 3 s %.1f LUFS, %.1f dBTP; over the tune %.1f dBTP\n",
                h.name, heard.integrated, heard.true_peak, tones.short_term, tones.true_peak, over.true_peak);
    EXPECT_NEAR(heard.integrated, -16.0, 1.0) << h.name;
    EXPECT_NEAR(tones.short_term, heard.integrated, 3.0) << h.name;
    for (const double peak : {heard.true_peak, tones.true_peak, over.true_peak}) EXPECT_LE(peak, -1.0) << h.name;
  }
}

// The limiter is there for what a program could write to the ports, not for
// the tune: every sample of it, on either machine, stays below the knee,
// where the limiter passes samples exactly as they are.
TEST(TitleTuneSound, TheWholeTunePassesTheLimiterUntouched) {
  for (const Hearing& h : HEARINGS) {
    const std::vector<std::int16_t>& tune = tune_on(h.machine_id, h.raw);
    EXPECT_LT(test::peak_of(tune, 0, tune.size()), host::PeakLimiter::KNEE) << h.name;
  }
}

std::size_t first_sound(const std::vector<std::int16_t>& audio) {
  for (std::size_t i = 0; i < audio.size(); ++i)
    if (std::abs(audio[i]) > 300) return i;
  return audio.size();
}

TEST(TitleTuneSound, PcjrFirstChordSoundsItsThreeNotes) {
  // Bass C3, harmony E4, melody C6, each held a beat (3 units, 448 ms).
  for (bool raw : {false, true}) {
    const std::vector<std::int16_t>& audio = tune_on(platform::PCJR_MACHINE_ID, raw);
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
      const std::vector<std::int16_t>& audio = tune_on(id, raw);
      ASSERT_GT(audio.size(), static_cast<std::size_t>(80 * test::AUDIO_RATE));
      EXPECT_LT(test::peak_of(audio, 0, audio.size()), 32000) << int(id) << (raw ? " raw" : " filtered");
      // And it is heard: far above silence for the eighty seconds it plays.
      EXPECT_GT(test::rms_of(audio, 0, static_cast<std::size_t>(80 * test::AUDIO_RATE)), 500.0);
    }
  }
}

TEST(TitleTuneSound, TuneEndsAfterEightySecondsAndSilenceFollows) {
  for (std::uint8_t id : {platform::PC_MACHINE_ID, platform::PCJR_MACHINE_ID}) {
    const std::vector<std::int16_t>& audio = tune_on(id, false);
    const auto at = [](double s) { return static_cast<std::size_t>(s * test::AUDIO_RATE); };
    EXPECT_GT(test::rms_of(audio, at(78.0), at(79.5)), 300.0) << int(id);
    EXPECT_LT(test::peak_of(audio, at(81.5), audio.size()), 40) << int(id);
  }
}

}  // namespace
