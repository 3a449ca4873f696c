// Program mode, driven from power-on by scripts: the two editor states, the
// ProgramLine on row 4, running a program and keys typed meanwhile.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "shell/data_area.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;

// A script with the virtual time its waits have reached.
struct Script {
  // One command per line, each ended by a newline. The builders below only append to it and return
  // the script, so calls chain in the order the commands run; nothing runs until the text goes to
  // run_session.
  std::string text;
  // Only wait() moves this on, so keys and dumps count as taking no time.
  std::uint64_t at = 0;

  // The seconds are turned into whole cycles once, and the same number goes into the text and into
  // `at`, so the two cannot drift apart over many waits.
  Script& wait(double seconds) {
    const std::uint64_t cycles = platform::cycles_from_seconds(seconds);
    text += "wait " + std::to_string(cycles) + "cycles\n";
    at += cycles;
    return *this;
  }
  Script& key(const std::string& name) {
    text += "key " + name + "\n";
    return *this;
  }
  // No wait goes between the names, so the program gets the keys as a burst and has to work
  // through them in turn.
  Script& keys(const std::vector<std::string>& names) {
    for (const std::string& n : names) key(n);
    return *this;
  }
  // The name is what the test later passes to run.dump() to get this picture back.
  Script& dump(const std::string& name) {
    text += "dump-video " + name + "\n";
    return *this;
  }
};

// Past the title, sound on, dark background, then key 2. The tests start once
// the title tune is over, so that every tone on the speaker is an expression's.
Script program_screen(const std::vector<std::string>& build_keys = {}) {
  Script s;
  // `build_keys` are typed before key 2 leaves for the program screen, so a test can put features
  // on the face first. The waits add up to 121.6 s, which is where `at` stands for the caller.
  s.wait(1).key("space").wait(0.2).keys({"y", "n"}).wait(0.2).keys(build_keys).wait(0.2).key("2").wait(120);
  return s;
}

// The divisors programmed into channel 2 from `from` on: the tones played, in order.
std::vector<std::uint16_t> tones_since(const test::Session& s, std::uint64_t from) {
  // A divisor reaches port 0x42 as two bytes, low one first: 0x34 and then 0x12 give 0x1234.
  // `half` counts the bytes since the last write to port 0x43, which starts a new pair. It leaves
  // 0 only when a low byte is pushed, so back() always has an entry to complete.
  std::vector<std::uint16_t> d;
  int half = 0;
  for (const test::TraceLine& t : s.trace) {
    // A write at exactly `from` still counts, so a caller can take `from` just before typing a
    // key.
    if (t.irq || t.cycle < from) continue;
    if (t.port == 0x43) half = 0;
    if (t.port != 0x42) continue;
    if (half++ == 0) d.push_back(t.value);
    else d.back() = static_cast<std::uint16_t>(d.back() | t.value << 8);
  }
  return d;
}

std::int16_t program_length(const test::Session& s) {
  // The cast to a signed type makes a stored 0xFFFF read as -1, the length the state table expects
  // when nothing is being written.
  return static_cast<std::int16_t>(s.word(offsetof(DataArea, program_length)));
}
std::string slots(const test::Session& s) {
  std::string r;
  // Every slot is read, without stopping at a terminator, so the result has a fixed length and
  // compares directly with line().
  for (int i = 0; i < bobblekin::PROGRAM_SLOTS; ++i)
    r += static_cast<char>(s.byte(static_cast<std::uint16_t>(offsetof(DataArea, program_line.slots) + i)));
  return r;
}
// Pads to the thirty columns of a line: "WWC" gives WWC and 27 underscores. More than 30 letters
// must not be passed, since the unsigned subtraction would wrap to a huge count.
std::string line(const std::string& letters) { return letters + std::string(30 - letters.size(), '_'); }

const std::string NOT_WRITING_PROMPT = "Press SPACE BAR to write program.";
const std::string WRITING_PROMPT = "Press ENTER to run program.";
const std::string GET_BACK_PROMPT = "Press SPACE BAR to get back.";

TEST(ProgramMode, EntersNotWritingWithTheLegendAndAHiddenLine) {
  Script s = program_screen();
  s.dump("screen");
  const test::Session run = test::run_session(s.text);
  const auto& v = run.dump("screen");
  EXPECT_EQ(test::text_row(v, 0), NOT_WRITING_PROMPT);
  EXPECT_EQ(test::text_row(v, 2), "");
  EXPECT_EQ(test::text_row(v, 4), "");
  const char* legend[] = {"W WINK", "C CRY", "S SMILE", "F FROWN", "T TONGUE", "E EAR WIGGLE", "- DELAY"};
  // The seven entries stand on every second row, from 8 to 20.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(test::left_text(v, 8 + 2 * i), legend[i]) << "row " << 8 + 2 * i;
  EXPECT_EQ(test::text_row(v, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES");
  EXPECT_EQ(program_length(run), bobblekin::NOT_WRITING);
  EXPECT_EQ(run.word(offsetof(DataArea, program_line.position)), 0x0400);
}

// Each case: keys after entering the screen, then what the screen shows and
// which tones were played.
TEST(ProgramMode, FollowsItsStateTable) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string row0, row2, row4;
    std::int16_t length;
    // The letters whose tones must be heard, in order, with "-" for a delay; empty means the
    // speaker must get no tone at all.
    std::string performed;
  };
  // Thirty underscores, the row of a line being written that has no letters yet. It differs from
  // "", a blank row, which is what row 4 shows when not writing.
  const std::string empty = line("");
  const Case cases[] = {
      {"a letter acts at once", {"w"}, NOT_WRITING_PROMPT, "", "", -1, "W"},
      {"letters typed one after another act in turn", {"s", "c", "-", "e"}, NOT_WRITING_PROMPT, "", "", -1, "SC-E"},
      {"Space starts writing", {"space"}, WRITING_PROMPT, GET_BACK_PROMPT, empty, 0, ""},
      {"letters are written, not performed", {"space", "w", "w", "c"}, WRITING_PROMPT, GET_BACK_PROMPT, line("WWC"), 3, ""},
      {"upper and lower case write alike", {"space", "S", "f", "-", "T"}, WRITING_PROMPT, GET_BACK_PROMPT, line("SF-T"), 4, ""},
      {"Enter runs in order and empties the line", {"space", "w", "s", "c", "enter"}, WRITING_PROMPT, GET_BACK_PROMPT,
       empty, 0, "WSC"},
      {"a second Enter does nothing", {"space", "t", "enter", "enter"}, WRITING_PROMPT, GET_BACK_PROMPT, empty, 0, "T"},
      {"Enter with nothing written", {"space", "enter"}, WRITING_PROMPT, GET_BACK_PROMPT, empty, 0, ""},
      {"Enter while not writing", {"enter"}, NOT_WRITING_PROMPT, "", "", -1, ""},
      {"Space while writing drops back", {"space", "w", "s", "space"}, NOT_WRITING_PROMPT, "", "", -1, ""},
      {"Space, Space throws the letters away", {"space", "w", "s", "space", "space"}, WRITING_PROMPT, GET_BACK_PROMPT,
       empty, 0, ""},
      {"Space, Space, Enter runs nothing", {"space", "f", "space", "space", "enter"}, WRITING_PROMPT, GET_BACK_PROMPT,
       empty, 0, ""},
      {"Y, N and Esc are ignored in both states", {"y", "n", "esc", "space", "e", "Y", "N", "esc"}, WRITING_PROMPT,
       GET_BACK_PROMPT, line("E"), 1, ""},
      {"keys outside the table are dropped", {"space", "a", "5", "backspace", "x", "c"}, WRITING_PROMPT, GET_BACK_PROMPT,
       line("C"), 1, ""},
      {"a delay is written and runs as silence", {"space", "-", "e", "enter"}, WRITING_PROMPT, GET_BACK_PROMPT, empty, 0,
       "-E"},
      {"key 2 starts the screen again", {"space", "w", "2"}, NOT_WRITING_PROMPT, "", "", -1, ""},
      {"another screen abandons the program", {"space", "w", "c", "1", "2"}, NOT_WRITING_PROMPT, "", "", -1, ""},
  };
  for (const Case& c : cases) {
    // Each case runs from power-on in a session of its own, so no letters or state carry over from
    // the case before.
    Script s = program_screen();
    const std::uint64_t from = s.at;
    // The wait has to outlast the longest performance in the table, because the tones, the length
    // and the picture are all judged at the end of it.
    s.keys(c.keys).wait(8).dump("end");
    const test::Session run = test::run_session(s.text);
    const auto& v = run.dump("end");
    EXPECT_EQ(test::text_row(v, 0), c.row0) << c.what;
    EXPECT_EQ(test::text_row(v, 2), c.row2) << c.what;
    EXPECT_EQ(test::text_row(v, 4), c.row4) << c.what;
    EXPECT_EQ(program_length(run), c.length) << c.what;
    EXPECT_EQ(tones_since(run, from), test::letter_tones(c.performed)) << c.what;
    EXPECT_EQ(test::text_row(v, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES") << c.what;
  }
}

TEST(ProgramMode, KeyTwoRedrawsTheWholeScreenAsAtEntry) {
  Script s = program_screen({"enter", "enter"});  // a mouth on the face
  // The letters and the writing prompts change the screen before key 2 is pressed, and the whole
  // picture is compared, so the mouth must come back as well as the text.
  s.dump("entry").keys({"space", "s", "w", "2"}).wait(1).dump("again");
  const test::Session run = test::run_session(s.text);
  EXPECT_EQ(run.dump("again"), run.dump("entry"));
}

TEST(ProgramMode, ALineHoldsThirtyLettersAndIgnoresMore) {
  const std::string thirty = "WCSFTE-EWSCTFW-CCSEFTW-ESTFCWS";
  // Makes sure the two keys typed after these letters really are the 31st and 32nd.
  ASSERT_EQ(thirty.size(), 30u);
  Script s = program_screen();
  s.key("space");
  // Typed in lower case, while the row and the slots are expected in upper case.
  for (char c : thirty) s.key(std::string(1, static_cast<char>(std::tolower(c))));
  s.keys({"w", "c"}).wait(1).dump("full");
  // A copy that ends with the line full. Dumps keep a moment of the run, but the length and the
  // slots are read as they stand at its end, so the full line needs a session that stops before
  // Enter.
  const Script written = s;
  const std::uint64_t run_from = s.at;
  s.key("enter").wait(40).dump("after");

  // The line is full and its "$" is where it was: nothing after column 29.
  const test::Session full = test::run_session(written.text);
  EXPECT_EQ(test::text_row(full.dump("full"), 4), thirty);
  EXPECT_EQ(test::text_row(full.dump("full"), 5), "");
  EXPECT_EQ(program_length(full), 30);
  EXPECT_EQ(slots(full), thirty);
  EXPECT_EQ(full.byte(offsetof(DataArea, program_line.terminator)), '$');

  // Enter performs the thirty in order, then empties the line.
  const test::Session run = test::run_session(s.text);
  EXPECT_EQ(tones_since(run, run_from), test::letter_tones(thirty));
  EXPECT_EQ(test::text_row(run.dump("after"), 4), line(""));
  EXPECT_EQ(program_length(run), 0);
}

TEST(ProgramMode, TheScreenStaysAsItWasWhileAProgramRuns) {
  Script s = program_screen();
  s.keys({"space", "w", "s", "c"}).wait(0.5).dump("written").key("enter");
  // Mid-run: the smile's first tone (W is two tones, 0.79 s).
  s.wait(0.9).dump("running").wait(4).dump("done");
  const test::Session run = test::run_session(s.text);
  // Prompts and letters alike must stay put until the run is over, though the letters are already
  // being performed.
  for (int row : {0, 2, 4})
    EXPECT_EQ(test::text_row(run.dump("running"), row), test::text_row(run.dump("written"), row)) << row;
  // Without this the comparison above would also pass if both pictures were blank.
  EXPECT_EQ(test::text_row(run.dump("written"), 4), line("WSC"));
  EXPECT_EQ(test::text_row(run.dump("done"), 4), line(""));
}

TEST(ProgramMode, LettersTypedDuringARunStartTheNextProgram) {
  Script s = program_screen();
  s.keys({"space", "w", "w"});
  const std::uint64_t from = s.at;
  // At 0.3 s the first W, 0.79 s long, is still playing, so S and C arrive in mid-run. Two winks
  // take about 1.6 s, well within the 5 s wait.
  s.key("enter").wait(0.3).keys({"s", "c"}).wait(5).dump("after");
  const test::Session run = test::run_session(s.text);
  // S and C must not sound: they are written to the new line instead of joining the run.
  EXPECT_EQ(tones_since(run, from), test::letter_tones("WW"));
  EXPECT_EQ(test::text_row(run.dump("after"), 4), line("SC"));
  EXPECT_EQ(program_length(run), 2);
  EXPECT_EQ(slots(run), line("SC"));
}

TEST(ProgramMode, ALetterOnItsOwnActsOnTheFaceThatIsShown) {
  // Build: Enter, Enter chooses the first mouth; Enter, Enter the first eyes.
  Script s = program_screen({"enter", "enter", "enter", "enter"});
  // The second picture falls inside the wink's 0.79 s, and the third, 1.2 s after the key, comes
  // when it is over.
  s.dump("face").key("w").wait(0.2).dump("winking").wait(1).dump("after");
  const test::Session run = test::run_session(s.text);
  const auto& face = run.dump("face");
  const auto& winking = run.dump("winking");
  int right_changed = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The bounds are half open: columns 252 to 275 and rows 86 to 101, a box of 24 by 16 pixels.
      const bool in_right_eye = x >= 252 && x < 276 && y >= 86 && y < 102;
      if (!in_right_eye) {
        // ASSERT stops at the first stray pixel instead of reporting thousands of them.
        ASSERT_EQ(test::pixel_of(winking, x, y), test::pixel_of(face, x, y)) << x << ", " << y;
      } else {
        // Counted rather than asserted, since a wink need not change each pixel of the box; one
        // difference is enough.
        right_changed += test::pixel_of(winking, x, y) != test::pixel_of(face, x, y);
      }
    }
  EXPECT_GT(right_changed, 0) << "the right eye winks";
  // The whole picture must match again, so the wink leaves nothing behind inside the box or
  // outside it.
  EXPECT_EQ(run.dump("after"), face);
}

}  // namespace
