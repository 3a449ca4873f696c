// The window's captures, its volume and its messages, with no SDL and no
// display: what each capture key makes, and what the window says of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/window/window_captures.h"
#include "host/window/window_messages.h"
#include "host/window/window_overlay.h"
#include "host/window/window_volume.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

// A captures folder of the test's own, and what the window was told.
class CapturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("bobblekin-captures-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    machine_.power_on();
  }
  void TearDown() override { fs::remove_all(folder_); }

  using WindowCapturesPtr = std::unique_ptr<host::WindowCaptures>;
  WindowCapturesPtr make(const fs::path& folder) {
    return std::make_unique<host::WindowCaptures>(
        folder, host::WindowCaptures::Voice{[this](const std::string& what) { said_.push_back(what); },
                                            [this] { said_.push_back("(started)"); }});
  }
  // The one file in the folder with this extension.
  fs::path only(const std::string& extension) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == extension) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << "files " << extension;
    return found.empty() ? fs::path() : found.front();
  }

  fs::path folder_;
  platform::Machine machine_{platform::MachineConfig{}};
  std::vector<std::string> said_;
};

TEST_F(CapturesTest, TheSoundRecordingHoldsWhatWasMadeWhileOnAndSaysItsName) {
  auto captures = make(folder_);
  captures->record(std::vector<std::int16_t>(100, 7));  // before: not recorded
  captures->toggle_sound();
  EXPECT_TRUE(captures->recording_sound());
  captures->record(std::vector<std::int16_t>(480, 1000));
  captures->record(std::vector<std::int16_t>(20, -5));
  captures->toggle_sound();
  EXPECT_FALSE(captures->recording_sound());
  const fs::path wav = only(".wav");
  EXPECT_EQ(fs::file_size(wav), 44u + 2u * 500u);
  EXPECT_EQ(said_, (std::vector<std::string>{"(started)", "recording saved as " + wav.filename().string()}));
  EXPECT_FALSE(captures->lost_a_recording());
}

TEST_F(CapturesTest, ASessionStartedLateBeginsAtThePowerOnAndEndsWithIt) {
  auto captures = make(folder_);
  std::string error;
  ASSERT_TRUE(captures->power_on(machine_.config(), 0, "", error)) << error;
  captures->pressed(platform::KeyPress{'y', 0x15}, 1000);
  captures->toggle_session(machine_);
  EXPECT_TRUE(captures->recording_session());
  captures->pressed(platform::KeyPress{'n', 0x31}, 2000);
  captures->power_off(3000);
  EXPECT_FALSE(captures->recording_session());
  const fs::path txt = only(".txt");
  std::ifstream in(txt);
  std::stringstream text;
  text << in.rdbuf();
  // The key before the recording began is in it, at its cycle, and the
  // session ends at the power-off.
  EXPECT_NE(text.str().find("wait 1000cycles\npress 1579  # y\nwait 1000cycles\npress 316e  # n\nwait 1000cycles\n"),
            std::string::npos)
      << text.str();
  EXPECT_EQ(said_, (std::vector<std::string>{"(started)", "session saved as " + txt.filename().string()}));
}

TEST_F(CapturesTest, AScreenshotIsSavedAndNamed) {
  auto captures = make(folder_);
  captures->screenshot(machine_);
  const fs::path png = only(".png");
  EXPECT_GT(fs::file_size(png), 0u);
  EXPECT_EQ(said_, (std::vector<std::string>{"screenshot saved as " + png.filename().string()}));
}

// A folder that cannot take files: every capture says it failed, starts
// nothing and loses nothing.
TEST_F(CapturesTest, ACaptureThatCannotStartSaysSoAndStartsNothing) {
  const fs::path blocked = folder_ / "a file, not a folder";
  std::ofstream(blocked) << "x";
  auto captures = make(blocked);
  std::string error;
  ASSERT_TRUE(captures->power_on(machine_.config(), 0, "", error));
  captures->screenshot(machine_);
  captures->toggle_sound();
  captures->toggle_session(machine_);
  EXPECT_FALSE(captures->recording_sound());
  EXPECT_FALSE(captures->recording_session());
  EXPECT_EQ(said_, (std::vector<std::string>{"screenshot failed", "recording failed", "session recording failed"}));
  EXPECT_FALSE(captures->lost_a_recording());
}

TEST(WindowVolume, AVolumeKeyUnmutesAndStaysWithinItsRange) {
  struct Case {
    int from;
    bool muted;
    int steps;
    int want;
  };
  for (const Case c : {Case{50, false, +1, 60}, Case{50, true, +1, 60}, Case{50, true, -1, 40}, Case{100, true, +1, 100},
                       Case{0, true, -1, 0}, Case{95, false, +1, 100}}) {
    host::WindowVolume volume(c.from);
    if (c.muted) volume.toggle_mute();
    volume.step(c.steps);
    EXPECT_FALSE(volume.muted()) << c.from << (c.muted ? " muted" : "") << " by " << c.steps;
    EXPECT_EQ(volume.percent(), c.want) << c.from << " by " << c.steps;
    std::vector<std::int16_t> samples{10000, -10000};
    volume.apply(samples);
    EXPECT_EQ(samples, (std::vector<std::int16_t>{static_cast<std::int16_t>(100 * c.want),
                                                  static_cast<std::int16_t>(-100 * c.want)}));
  }
}

TEST(WindowVolume, MutedTheSoundCardGetsSilence) {
  host::WindowVolume volume(100);
  volume.toggle_mute();
  std::vector<std::int16_t> samples{32767, -32768, 5};
  volume.apply(samples);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0, 0, 0}));
}

TEST(WindowMessages, WhatIsRecordedIsSaidInTheOrderOfTheKeys) {
  struct Case {
    bool paused, sound, video, session;
    const char* want;
  };
  for (const Case c : {Case{false, false, false, false, ""}, Case{true, true, true, true, "paused"},
                       Case{false, true, false, false, "recording the sound"},
                       Case{false, false, true, false, "recording a video"},
                       Case{false, true, false, true, "recording the sound and the session"},
                       Case{false, true, true, true, "recording the sound, a video and the session"}}) {
    EXPECT_EQ(host::state_message(c.paused, c.sound, c.video, c.session), c.want);
  }
}

// The smallest window, --scale 1 with square pixels, is 320 pixels across:
// a message over it is broken at its spaces, each line fits, nothing is
// lost, and a capture's file name stands whole on a line of its own.
TEST(WindowMessages, EachMessageIsReadWholeAcrossTheSmallestPicture) {
  const int columns = host::overlay_columns(320);
  EXPECT_EQ(columns, 39);
  const std::string shot = "bobblekin-2027-01-03-22-39-58-2.png";
  const std::string moved = "settings.toml.damaged-2027-01-03-22-41-44-2";
  struct Case {
    std::string said, whole;  // whole: a word to find on one line, or "" where none fits
  };
  for (const Case& c : {Case{host::message(host::Message::saved_as, {"screenshot", shot}), shot},
                        Case{host::message(host::Message::saved_as, {"video", "bobblekin-2027-01-03-22-39-58.mp4"}),
                             "bobblekin-2027-01-03-22-39-58.mp4"},
                        Case{host::message(host::Message::full_screen_on), ""},
                        Case{host::message(host::Message::settings_moved, {moved}), ""}}) {
    const std::string band = host::band_text(c.said);
    const std::vector<std::string> lines = host::wrap_overlay_lines({band}, columns);
    std::string joined;
    bool whole = c.whole.empty();
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
      joined += line;
      whole = whole || line == c.whole;
    }
    // Only spaces are dropped where a line breaks; a word too long for one
    // line goes on on the next.
    std::string unspaced = band;
    std::erase(unspaced, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, unspaced) << band;
    EXPECT_TRUE(whole) << band << ": " << c.whole << " is not whole on a line";
  }
  // What fits stays one line.
  EXPECT_EQ(host::wrap_overlay_lines({"Volume 70 %"}, columns), std::vector<std::string>{"Volume 70 %"});
}

TEST(WindowMessages, WordsFillTheirPlacesAndTheBandShowsPlainAscii) {
  EXPECT_EQ(host::message(host::Message::saved_as, {"video", "a.mp4"}), "video saved as a.mp4");
  EXPECT_EQ(host::message(host::Message::volume, {"70"}), "volume 70 %");
  EXPECT_EQ(host::band_text("screenshot saved as caf\xc3\xa9.png"), "Screenshot saved as caf--.png");
}

}  // namespace
