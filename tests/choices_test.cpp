// The Choices screen: the sound and background questions, what each answer
// stores, and the palette and background it gives the colour adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/data_area.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
using Screen = std::vector<std::uint8_t>;

// The title cut short by a key: the Choices screen.
const std::string TO_CHOICES = "wait 200ms\nkey space\nwait 100ms\n";

// Each helper returns complete script lines ending in a newline, so the tests build a whole script
// by adding pieces together in the order they are to happen.
std::string press(const std::string& key) { return "key " + key + "\n"; }
// The 60 ms wait comes first so that the program has time to act on the key before it and finish
// drawing. The dump then keeps the screen of that moment under the name.
std::string dump(const std::string& name) { return "wait 60ms\ndump-video " + name + "\n"; }

// Read from the data area as the script left it, so it tells the state at the end of the run,
// whereas a named dump tells the screen part way through. The value is the letter 'Y' or 'N'.
std::uint8_t sound_switch(const test::Session& s) { return s.byte(offsetof(DataArea, sound_switch)); }
// A 16-bit field, so it is read as a word: 0x0007 after a Yes to the white background, 0x0010
// after a No and also before any answer.
std::uint16_t background_choice(const test::Session& s) { return s.word(offsetof(DataArea, background_choice)); }

// Values written to the colour select register, 3D9h, in order.
std::vector<std::uint8_t> colour_selects(const test::Session& s) {
  // The order is kept and repeated values are not merged, so a test that compares the whole list
  // also catches an extra or a missing write.
  std::vector<std::uint8_t> out;
  for (const test::TraceLine& t : s.outs_to(0x3D9)) out.push_back(t.value);
  return out;
}

// Mode 4 leaves palette 1 with the intensified colours, 30h.
constexpr std::uint8_t AFTER_MODE_SET = 0x30;

bool screen_is_blank_below(const Screen& video, int first_line, int last_line) {
  for (int y = first_line; y <= last_line; ++y)
    for (int x = 0; x < 320; ++x)
      if (test::pixel_of(video, x, y)) return false;
  return true;
}

// One session serves both questions: the first dump is taken before the N key and the second after
// it, while the stored values are read once the script has ended.
TEST(Choices, AsksAboutSoundThenTheBackgroundKeepingTheFirstQuestion) {
  const test::Session s = test::run_session(TO_CHOICES + dump("sound") + press("n") + dump("background"));
  const Screen& sound = s.dump("sound");
  EXPECT_EQ(test::text_row(sound, 0), "Sound ? (Yes/No)");
  EXPECT_EQ(test::text_row(sound, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES");
  // Nothing else: no second question yet, no face.
  EXPECT_TRUE(screen_is_blank_below(sound, 8, 191));
  const Screen& background = s.dump("background");
  EXPECT_EQ(test::text_row(background, 0), "Sound ? (Yes/No)");
  EXPECT_EQ(test::text_row(background, 2), "White background ? (Yes/No)");
  EXPECT_TRUE(screen_is_blank_below(background, 24, 191));
  EXPECT_EQ(sound_switch(s), 'N');
  // The colours change only with the second answer.
  EXPECT_EQ(colour_selects(s), std::vector<std::uint8_t>{AFTER_MODE_SET});
  // A No answer would store the same 0x0010, so this only rules out a Yes. The single colour write
  // checked above is what shows that no answer has been acted on.
  EXPECT_EQ(background_choice(s), 0x0010);
}

// The last two cases mix the answers, so a program that took both settings from one key would
// fail.
TEST(Choices, EachAnswerInEitherCaseSetsSoundPaletteAndBackground) {
  struct Case {
    const char* sound_key;
    const char* background_key;
    std::uint8_t sound;
    std::uint16_t background;
    // The palette call changes bit 5 and the background call the low five bits. From 30h, a Yes
    // clears bit 5, giving 10h, then puts 07h in the low bits, giving 07h. A No leaves 30h both
    // times.
    std::vector<std::uint8_t> selects;  // palette call, then background call
  };
  const Case cases[] = {
      {"y", "y", 'Y', 0x0007, {0x10, 0x07}}, {"Y", "Y", 'Y', 0x0007, {0x10, 0x07}},
      {"n", "n", 'N', 0x0010, {0x30, 0x30}}, {"N", "N", 'N', 0x0010, {0x30, 0x30}},
      {"n", "Y", 'N', 0x0007, {0x10, 0x07}}, {"Y", "n", 'Y', 0x0010, {0x30, 0x30}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.sound_key) + " then " + c.background_key;
    const test::Session s = test::run_session(TO_CHOICES + press(c.sound_key) + press(c.background_key) + dump("after"));
    EXPECT_EQ(sound_switch(s), c.sound) << what;
    EXPECT_EQ(background_choice(s), c.background) << what;
    // The list covers the whole session, so the write from setting the mode stands before the two
    // made by the answer.
    std::vector<std::uint8_t> expected = {AFTER_MODE_SET};
    expected.insert(expected.end(), c.selects.begin(), c.selects.end());
    EXPECT_EQ(colour_selects(s), expected) << what;
    // The trace shows what was sent; this shows that the adapter ended up holding the last value.
    EXPECT_EQ(s.machine->display().colour_select(), c.selects.back()) << what;
    // And on to Build mode's menu.
    EXPECT_EQ(test::text_row(s.dump("after"), 0), "Press SPACE BAR for feature.") << what;
    EXPECT_EQ(s.word(offsetof(DataArea, menu_arrow)), 0x0800) << what;
  }
}

// Compares colour numbers in video memory with the colours of the finished picture, so it covers
// the step from register value to visible colour that the other tests leave out.
TEST(Choices, TheBackgroundAnswerShowsOnTheScreen) {
  // Colour 3 of palette 0 is brown, of palette 1 intensified white; the
  // background light grey or black.
  struct Case {
    const char* key;
    std::uint32_t background, text;
  };
  for (const Case c : {Case{"y", 0xAAAAAA, 0xAA5500}, Case{"n", 0x000000, 0xFFFFFF}}) {
    const test::Session s = test::run_session(TO_CHOICES + press("y") + press(c.key) + "wait 60ms\nscreenshot menu\n");
    const platform::Frame& frame = s.shots.at("menu");
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    // Taken after the run, yet it matches the picture because the screenshot is the last step of
    // the script. The 0x4000 bytes cover both the even and the odd line banks.
    const Screen video(reinterpret_cast<const std::uint8_t*>(s.machine->memory().video_buffer()),
                       reinterpret_cast<const std::uint8_t*>(s.machine->memory().video_buffer()) + 0x4000);
    // Without this flag an empty top row would pass, since the text comparison would never be
    // reached.
    bool text_seen = false;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 320; ++x) {
        const std::uint32_t shown = frame.pixels[static_cast<std::size_t>(y * 320 + x)];
        if (test::pixel_of(video, x, y) == 3) {
          EXPECT_EQ(shown, c.text) << c.key << " at " << x << "," << y;
          text_seen = true;
        } else if (test::pixel_of(video, x, y) == 0) {
          EXPECT_EQ(shown, c.background) << c.key << " at " << x << "," << y;
        }
      }
    EXPECT_TRUE(text_seen);
  }
}

TEST(Choices, OtherKeysLeaveEitherQuestionWaitingWithNothingRedrawn) {
  // The keys avoid Y, N and the digits 1 to 4, which do have a meaning here. They include the
  // expression letters in both cases.
  const std::string idle = press("space") + press("enter") + press("esc") + "type WCSFTE-wcsfte\ntype xq05\n" +
                           press("tab") + press("backspace") + "wait 50ms\n";
  // The same idle keys are sent at each question, between two dumps. The answers that follow, N
  // and then Yes, both differ from the starting values, so finding them stored proves that they
  // were taken.
  const test::Session s = test::run_session(TO_CHOICES + dump("sound before") + idle + dump("sound after") +
                                            press("n") + dump("background before") + idle + dump("background after") +
                                            press("y") + dump("build"));
  EXPECT_EQ(s.dump("sound after"), s.dump("sound before"));
  EXPECT_EQ(s.dump("background after"), s.dump("background before"));
  EXPECT_EQ(test::text_row(s.dump("background before"), 2), "White background ? (Yes/No)");
  // The questions were still waiting: their answers were taken afterwards.
  EXPECT_EQ(sound_switch(s), 'N');
  EXPECT_EQ(background_choice(s), 0x0007);
  EXPECT_EQ(colour_selects(s), (std::vector<std::uint8_t>{AFTER_MODE_SET, 0x10, 0x07}));
  EXPECT_EQ(test::text_row(s.dump("build"), 0), "Press SPACE BAR for feature.");
}

// Sound starts as 'Y' and the answer given here is N, so the stored letter tells whether an answer
// was kept or none was taken.
TEST(Choices, ModeKeysLeaveEitherQuestionAndAGivenSoundAnswerStays) {
  struct Case {
    bool after_sound_answer;  // the key comes at the background question
    const char* key;
    const char* top_line;
  };
  const Case cases[] = {
      {false, "1", "Press SPACE BAR for feature."}, {false, "2", "Press SPACE BAR to write program."},
      {false, "3", "Follow me."},                   {false, "4", "Sound ? (Yes/No)"},
      {true, "1", "Press SPACE BAR for feature."},  {true, "2", "Press SPACE BAR to write program."},
      {true, "3", "Follow me."},                    {true, "4", "Sound ? (Yes/No)"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.after_sound_answer ? "background" : "sound") + " question, key " + c.key;
    const test::Session s =
        test::run_session(TO_CHOICES + (c.after_sound_answer ? press("n") : "") + press(c.key) + dump("left"));
    const Screen& left = s.dump("left");
    EXPECT_EQ(test::text_row(left, 0), c.top_line) << what;
    if (std::string(c.key) == "4") {
      // The screen starts again from clear: the second question is gone.
      EXPECT_EQ(test::text_row(left, 2), "") << what;
      EXPECT_TRUE(screen_is_blank_below(left, 8, 191)) << what;
    }
    EXPECT_EQ(sound_switch(s), c.after_sound_answer ? 'N' : 'Y') << what;
    // No background answer, no change of colours.
    EXPECT_EQ(background_choice(s), 0x0010) << what;
    EXPECT_EQ(colour_selects(s), std::vector<std::uint8_t>{AFTER_MODE_SET}) << what;
  }
}

TEST(Choices, ASecondVisitAsksAfreshAndItsAnswersReplaceTheFirst) {
  struct Case {
    const char *first_sound, *first_background, *second_sound, *second_background;
    std::uint8_t sound;
    std::uint16_t background;
    // All writes of the session: one from the mode set, then two for each visit.
    std::vector<std::uint8_t> selects;
  };
  const Case cases[] = {
      // From white (07h) the palette call sets bit 5 first, 27h, and the dark background makes it 30h.
      {"n", "n", "y", "y", 'Y', 0x0007, {AFTER_MODE_SET, 0x30, 0x30, 0x10, 0x07}},
      {"y", "y", "n", "n", 'N', 0x0010, {AFTER_MODE_SET, 0x10, 0x07, 0x27, 0x30}},
      {"y", "y", "y", "y", 'Y', 0x0007, {AFTER_MODE_SET, 0x10, 0x07, 0x07, 0x07}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.first_sound) + c.first_background + " then " + c.second_sound + c.second_background;
    // The wait lets Build mode come up after the first pair of answers, so that key 4 is pressed
    // there and opens the screen a second time.
    const test::Session s = test::run_session(TO_CHOICES + press(c.first_sound) + press(c.first_background) +
                                              "wait 50ms\n" + press("4") + dump("again") + press(c.second_sound) +
                                              press(c.second_background) + dump("build"));
    // The earlier answers are not shown: the first question alone.
    EXPECT_EQ(test::text_row(s.dump("again"), 0), "Sound ? (Yes/No)") << what;
    EXPECT_TRUE(screen_is_blank_below(s.dump("again"), 8, 191)) << what;
    EXPECT_EQ(sound_switch(s), c.sound) << what;
    EXPECT_EQ(background_choice(s), c.background) << what;
    EXPECT_EQ(colour_selects(s), c.selects) << what;
    EXPECT_EQ(test::text_row(s.dump("build"), 0), "Press SPACE BAR for feature.") << what;
  }
}

TEST(Choices, TheFaceIsNotDrawnOnTheChoicesScreen) {
  // A mouth and eyes on the face, then key 4 from Build mode.
  const test::Session s = test::run_session(TO_CHOICES + press("y") + press("n") + "wait 50ms\n" + press("enter") +
                                            press("enter") + press("enter") + press("enter") + press("4") + dump("choices"));
  // Guards the test itself: a zero image would mean that the face has no eyes, and the blank
  // screen below would then prove little.
  ASSERT_NE(s.word(offsetof(DataArea, face.eye_image)), 0);
  const Screen& choices = s.dump("choices");
  EXPECT_EQ(test::text_row(choices, 0), "Sound ? (Yes/No)");
  EXPECT_TRUE(screen_is_blank_below(choices, 8, 191));
}

}  // namespace
