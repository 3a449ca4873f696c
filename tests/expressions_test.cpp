// The expression actions, frame by frame: what is on the screen while each
// tone plays, what is left afterwards, and the tones themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/face_pictures.h"
#include "expressions/perform_action.h"
#include "platform/machine.h"
#include "render/face.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "tests/harness.h"

namespace {

using bobblekin::data;
using bobblekin::ImageSet;
using Video = std::vector<std::uint8_t>;

// Length of one tone in machine cycles. At 24 units a tone, one unit is 470016 / 24 = 19584
// cycles.
constexpr std::uint64_t TONE_CYCLES = 470016;

// ---- A model of the screen, pixel by pixel ---------------------------------

void set_pixel(Video& v, int x, int y, int colour) {
  std::uint8_t& b = v[static_cast<std::size_t>(0x2000 * (y % 2) + 80 * (y / 2) + x / 4)];
  // The leftmost pixel of a byte is in its top two bits: x 252 gives shift 6, x 255 gives shift 0.
  const int shift = 6 - 2 * (x % 4);
  b = static_cast<std::uint8_t>((b & ~(3 << shift)) | colour << shift);
}

// A stored colour is a byte with the same two-bit number four times over, so the lowest pair is
// enough: 0xAA gives 2 and 0xFF gives 3.
int colour_number(std::uint8_t pattern) { return pattern & 3; }

// A picture of the built-in data: rows of '#' and '.'.
template <std::size_t Rows>
struct Picture {
  // A reference to the built-in array, not a copy. The number of rows is part of the type, so the
  // height cannot disagree with the data.
  const char* const (&rows)[Rows];
  bool set(int x, int y) const { return rows[y][x] == '#'; }
  // Taken from the first row alone, while set() reads any row without a check, so the other rows
  // must be at least as long.
  int width() const { return static_cast<int>(std::strlen(rows[0])); }
  static constexpr int height() { return static_cast<int>(Rows); }
};
template <std::size_t Rows>
Picture<Rows> picture(const char* const (&rows)[Rows]) {
  // Lets the compiler work out Rows from the array, so the tests need not state the height of each
  // picture.
  return {rows};
}

// Every pixel of the box rewritten: the picture's in the colour, the rest colour 0.
template <std::size_t R>
void solid(Video& v, Picture<R> p, int left, int top, int colour, bool mirrored = false) {
  // Because pixels outside the picture become 0 as well, whatever was in the box before is lost.
  // The tests use this to expect a full replacement of one feature by another.
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      // Mirroring reverses the columns only: in a picture 16 wide, screen column 0 takes picture
      // column 15.
      const int sx = mirrored ? p.width() - 1 - x : x;
      set_pixel(v, left + x, top + y, p.set(sx, y) ? colour : 0);
    }
}
// Only the picture's own pixels set, in the colour (0 erases them).
template <std::size_t R>
void overlay(Video& v, Picture<R> p, int left, int top, int colour) {
  // Nothing is saved from underneath, so drawing and then erasing with colour 0 leaves a hole
  // wherever something else had been.
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.set(x, y)) set_pixel(v, left + x, top + y, colour);
}

// Places on the screen, as top-left pixels.
struct Place { int x, y; };
// Each left value is a multiple of 4, so a picture starts on a byte boundary of video memory.
constexpr Place MOUTH_BOX{220, 118}, LEFT_EYE_BOX{212, 86}, RIGHT_EYE_BOX{252, 86}, LEFT_EAR_BOX{184, 86},
    RIGHT_EAR_BOX{288, 86}, TONGUE_PLACE{240, 125};
// Indexed by step, then left and right tear. From one step to the next the pair moves 8 lines down
// and 8 pixels further apart on each side: x 224, 216, 208 on the left and 256, 264, 272 on the
// right.
constexpr Place TEARS[3][2] = {{{224, 104}, {256, 104}}, {{216, 112}, {264, 112}}, {{208, 120}, {272, 120}}};

// The first pixel where two screens differ, for a readable failure.
std::string first_difference(const Video& got, const Video& want) {
  // Goes through the visible pixels from the top, left to right, and gives an empty string when
  // they all agree. Bytes of the buffer that belong to no pixel are not compared.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (test::pixel_of(got, x, y) != test::pixel_of(want, x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               std::to_string(test::pixel_of(got, x, y)) + ", expected " + std::to_string(test::pixel_of(want, x, y));
  return "";
}
// A macro rather than a function, so that a failure is reported at the line of the test that used
// it.
#define EXPECT_SCREEN(got, want) EXPECT_EQ(first_difference(got, want), "")

// ---- The face and the tones -------------------------------------------------

struct Face {
  // Variant numbers from 0, where no value means the feature is not on the face. Variant 0 is a
  // real picture, so it could not serve as the mark for none.
  std::optional<int> mouth, eyes, ears, nose, hair;
  std::uint8_t mouth_colour = 0xAA, eye_colour = 0x55, ear_colour = 0xFF, nose_colour = 0x55, hair_colour = 0xAA;
};

// Stores the face as Build mode would and draws it on a cleared screen.
void show_face(const Face& f) {
  bobblekin::FaceState& face = data().face;
  // An image reference of 0 stands for a missing feature, here and in the lines below.
  face.mouth_image = f.mouth ? bobblekin::image_ref(ImageSet::Mouth, *f.mouth) : 0;
  // Set even without a mouth, falling back to variant 0, so the field never tells whether there is
  // a mouth to draw a tongue on.
  face.tongue_image = bobblekin::image_ref(ImageSet::Tongue, f.mouth.value_or(0));
  face.eye_image = f.eyes ? bobblekin::image_ref(ImageSet::Eye, *f.eyes) : 0;
  face.ear_image = f.ears ? bobblekin::image_ref(ImageSet::Ear, *f.ears) : 0;
  face.nose_image = f.nose ? bobblekin::image_ref(ImageSet::Nose, *f.nose) : 0;
  face.hair_image = f.hair ? bobblekin::image_ref(ImageSet::HairTile, *f.hair) : 0;
  face.hair_variant = static_cast<std::uint8_t>(f.hair.value_or(0));
  // The order is that of the array's elements: mouth, eyes, ears, nose, hair. Swapping two would
  // colour the wrong features.
  face.feature_colour = {f.mouth_colour, f.eye_colour, f.ear_colour, f.nose_colour, f.hair_colour};
  bobblekin::clear_screen();
  bobblekin::draw_face();
}

// While end is 0 the tone is still sounding, and at_end stays empty until it is over.
struct Tone {
  std::uint16_t divisor = 0;
  std::uint64_t start = 0, end = 0;
  Video at_start, at_end;  // the screen as the tone begins and as it ends
};

// Follows the speaker with sound on: a sounding tone starts with the command
// byte to port 43h and ends when port 61h bit 1 is cleared. Every write to
// the speaker ports is kept too.
class ToneWatch final : public platform::BusObserver {
 public:
  // Attached for the whole life of the object and detached by the destructor, so the machine must
  // outlive the watch.
  explicit ToneWatch(platform::Machine& m) : m_(m) { m_.attach_observer(this); }
  ~ToneWatch() override { m_.attach_observer(nullptr); }
  void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) override {
    // Recorded before the cases below are told apart, so writes made while no tone sounds are kept
    // too; the delay test depends on them.
    if (port == 0x42 || port == 0x43 || port == 0x61) speaker_writes.push_back({cycle, port});
    if (port == 0x43) {
      tones.push_back({});
      tones.back().start = cycle;
      tones.back().at_start = screen();
      low_next_ = true;
    } else if (port == 0x42 && !tones.empty()) {
      Tone& t = tones.back();
      // The timer takes the divisor low byte first. For 570, which is 0x023A, the first write
      // stores 0x3A and the second adds 0x02 << 8.
      t.divisor = low_next_ ? value : static_cast<std::uint16_t>(t.divisor | value << 8);
      low_next_ = false;
    } else if (port == 0x61 && !(value & 0x02) && open()) {
      // Reached only while a tone is open, so clearing the speaker bit again later does not move
      // the end or replace the picture.
      tones.back().end = cycle;
      tones.back().at_end = screen();
    }
  }
  void irq(std::uint64_t, int) override {}

  std::vector<std::uint16_t> divisors() const {
    std::vector<std::uint16_t> d;
    for (const Tone& t : tones) d.push_back(t.divisor);
    return d;
  }
  // Returns a copy of the 16 KB buffer, so later drawing cannot alter a picture already kept in a
  // tone.
  Video screen() const {
    const auto* b = reinterpret_cast<const std::uint8_t*>(m_.memory().video_buffer());
    return {b, b + 0x4000};
  }

  struct Write { std::uint64_t cycle; std::uint16_t port; };
  std::vector<Tone> tones;
  std::vector<Write> speaker_writes;

 private:
  // Relies on end being 0 until the tone is closed, which works because no tone can end at cycle
  // 0.
  bool open() const { return !tones.empty() && tones.back().end == 0; }
  platform::Machine& m_;
  bool low_next_ = false;
};

// Runs one letter on the face and returns its tones.
struct Performance {
  Video before, after;
  std::vector<Tone> tones;
  std::vector<ToneWatch::Write> speaker_writes;
  std::uint64_t cycles = 0;
};
// The watch is attached only after the face has been drawn, and the cycle count is read just
// before and just after the action, so the setting up is in neither the tones nor the time.
Performance perform(test::ProgramFixture& fixture, std::uint8_t letter) {
  Performance p;
  p.before = fixture.video();
  ToneWatch watch(fixture.machine());
  const std::uint64_t start = fixture.machine().now();
  bobblekin::perform_action(letter);
  p.cycles = fixture.machine().now() - start;
  p.after = fixture.video();
  // Copied out because the watch, and what it has collected, goes away when this function returns.
  p.tones = watch.tones;
  p.speaker_writes = watch.speaker_writes;
  return p;
}

// Each frame holds still for the whole of its tone, and every tone is 24 units.
void expect_steady_tones(const Performance& p) {
  for (std::size_t i = 0; i < p.tones.size(); ++i) {
    EXPECT_EQ(p.tones[i].end - p.tones[i].start, TONE_CYCLES) << "tone " << i;
    EXPECT_SCREEN(p.tones[i].at_end, p.tones[i].at_start) << "tone " << i;
  }
  // The total leaves no room for time between or after the tones. Crying, with three of them, must
  // take exactly 3 * 470016 = 1410048 cycles.
  EXPECT_EQ(p.cycles, p.tones.size() * TONE_CYCLES);
}

constexpr std::uint8_t COLOURS[3] = {0x55, 0xAA, 0xFF};

// A face whose parts keep out of one another's boxes: everything but the nose.
Face apart(int k) {
  // The colours rotate with k so that mouth, eyes and ears always differ and a feature drawn in
  // another's colour is noticed. For k = 1 they are 0xAA, 0xFF and 0x55. The hair keeps its
  // default.
  Face f;
  f.mouth = f.eyes = f.ears = f.hair = k;
  f.mouth_colour = COLOURS[k % 3];
  f.eye_colour = COLOURS[(k + 1) % 3];
  f.ear_colour = COLOURS[(k + 2) % 3];
  return f;
}

namespace pictures = bobblekin::pictures;

TEST(Wink, ShowsTheWinkMirroredInTheRightEyeOnlyThenOpensIt) {
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("eye variant " + std::to_string(k));
    test::ProgramFixture fixture;
    const Face f = apart(k);
    show_face(f);
    const Performance p = perform(fixture, 'W');
    // An ASSERT rather than an EXPECT, because the lines below index the tones and would read past
    // the end if one were missing.
    ASSERT_EQ(p.tones.size(), 2u);
    EXPECT_EQ(p.tones[0].divisor, 570);
    EXPECT_EQ(p.tones[1].divisor, 359);
    expect_steady_tones(p);
    // The expected picture starts from the screen before the action and changes the right box
    // alone, so any change to the left eye would show as a difference.
    Video wink = p.before;
    solid(wink, picture(pictures::WINK[k]), RIGHT_EYE_BOX.x, RIGHT_EYE_BOX.y, colour_number(f.eye_colour), true);
    EXPECT_SCREEN(p.tones[0].at_start, wink);
    Video open = p.before;
    solid(open, picture(pictures::EYE[k]), RIGHT_EYE_BOX.x, RIGHT_EYE_BOX.y, colour_number(f.eye_colour), true);
    EXPECT_SCREEN(p.tones[1].at_start, open);
    EXPECT_SCREEN(p.after, p.before);
  }
}

TEST(Wink, ANoseReachingIntoTheRightEyeBoxLosesItsPixelsThere) {
  test::ProgramFixture fixture;
  Face f;
  f.eyes = 4;
  f.nose = 4;
  f.eye_colour = 0x55;
  f.nose_colour = 0xFF;
  show_face(f);
  // The fifth nose's right flank reaches x 252 on the eye's last two lines,
  // where the fifth eye, mirrored, has no pixel.
  EXPECT_EQ(fixture.pixel(252, 100), 3);
  EXPECT_EQ(fixture.pixel(252, 101), 3);
  const Performance p = perform(fixture, 'W');
  EXPECT_EQ(fixture.pixel(252, 100), 0);
  EXPECT_EQ(fixture.pixel(252, 101), 0);
  // The whole right box is the eye on colour 0; the nose beside it and in the
  // left eye box is untouched.
  Video expected = p.before;
  // Colour 1 is the eye colour 0x55. Redrawing the eye as a solid box is what removes the nose
  // pixels checked above.
  solid(expected, picture(pictures::EYE[4]), RIGHT_EYE_BOX.x, RIGHT_EYE_BOX.y, 1, true);
  EXPECT_SCREEN(p.after, expected);
}

TEST(Cry, TearsOfAStepShowTogetherAndAreErasedBeforeTheNextPair) {
  struct Case { int eyes; std::optional<int> nose; };
  std::vector<Case> cases;
  for (int k = 0; k < 6; ++k) cases.push_back({k, std::nullopt});
  // Odd noses go with eye variant 5 and even ones with variant 0; nose 3, for example, is tried
  // with eyes 5.
  for (int v = 0; v < 6; ++v) cases.push_back({v % 2 ? 5 : 0, v});  // noses under the first tears
  for (const Case c : cases) {
    SCOPED_TRACE("eyes " + std::to_string(c.eyes) + " nose " + (c.nose ? std::to_string(*c.nose) : "none"));
    test::ProgramFixture fixture;
    Face f = apart(c.eyes);
    f.nose = c.nose;
    show_face(f);
    const Performance p = perform(fixture, 'C');
    ASSERT_EQ(p.tones.size(), 3u);
    const std::uint16_t divisors[3] = {1437, 1810, 2280};
    expect_steady_tones(p);
    const int colour = colour_number(f.eye_colour);
    // One model screen is carried through the three steps, so holes left by an erased pair are
    // still there when the next pair is expected.
    Video screen = p.before;
    for (int step = 0; step < 3; ++step) {
      EXPECT_EQ(p.tones[step].divisor, divisors[step]);
      // Both tears the same way round, the previous pair already gone.
      for (const Place at : TEARS[step]) overlay(screen, picture(pictures::TEAR[0]), at.x, at.y, colour);
      EXPECT_SCREEN(p.tones[step].at_start, screen) << "step " << step + 1;
      for (const Place at : TEARS[step]) overlay(screen, picture(pictures::TEAR[0]), at.x, at.y, 0);
    }
    // Whatever lay under a tear pixel is colour 0 now; nothing else changed.
    EXPECT_SCREEN(p.after, screen);
    // With no nose there is nothing under the tears, so erasing them must restore the first screen
    // exactly.
    if (!c.nose) {
      EXPECT_SCREEN(p.after, p.before);
    }
  }
}

TEST(SmileAndFrown, DrawTheFrameSolidInTheMouthBoxThenTheMouth) {
  // A pointer to arrays of 16 rows, so that smile and frown pictures share one loop and frames[k]
  // still has its height in its type.
  struct Case { std::uint8_t letter; const char* const (*frames)[16]; std::uint16_t first, second; };
  const Case cases[] = {{'S', pictures::SMILE, 1140, 718}, {'F', pictures::FROWN, 2873, 4561}};
  for (const Case c : cases)
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + " mouth " + std::to_string(k));
      test::ProgramFixture fixture;
      const Face f = apart(k);
      show_face(f);
      const Performance p = perform(fixture, c.letter);
      ASSERT_EQ(p.tones.size(), 2u);
      EXPECT_EQ(p.tones[0].divisor, c.first);
      EXPECT_EQ(p.tones[1].divisor, c.second);
      expect_steady_tones(p);
      const int colour = colour_number(f.mouth_colour);
      Video frame = p.before;
      solid(frame, picture(c.frames[k]), MOUTH_BOX.x, MOUTH_BOX.y, colour);
      EXPECT_SCREEN(p.tones[0].at_start, frame);
      // Built from the first screen rather than from the smile or frown, since the mouth rewrites
      // its whole box and no trace of the frame may remain.
      Video mouth = p.before;
      solid(mouth, picture(pictures::MOUTH[k]), MOUTH_BOX.x, MOUTH_BOX.y, colour);
      EXPECT_SCREEN(p.tones[1].at_start, mouth);
      EXPECT_SCREEN(p.after, p.before);
    }
}

TEST(Tongue, ShowsTheTongueInTheMouthsNextColourThenMendsTheMouth) {
  struct Case { int mouth, tongue; std::uint8_t mouth_colour; int tongue_colour; };
  // The tongue takes the colour number after the mouth's, going from 3 back to 1 so that it is
  // never the background: 0x55 gives 2, 0xAA gives 3, 0xFF gives 1.
  const Case cases[] = {
      {0, 0, 0x55, 2}, {1, 1, 0xAA, 3}, {2, 2, 0xFF, 1}, {3, 3, 0x55, 2}, {4, 4, 0xAA, 3}, {5, 5, 0xFF, 1},
      {2, 5, 0xAA, 3},  // the picture drawn is the one tongue_image names
  };
  for (const Case c : cases) {
    SCOPED_TRACE("mouth " + std::to_string(c.mouth) + " tongue " + std::to_string(c.tongue));
    test::ProgramFixture fixture;
    Face f = apart(c.mouth);
    f.mouth_colour = c.mouth_colour;
    show_face(f);
    // Done after show_face, which sets the tongue to match the mouth and would overwrite the
    // choice made here.
    data().face.tongue_image = bobblekin::image_ref(ImageSet::Tongue, c.tongue);
    const Performance p = perform(fixture, 'T');
    ASSERT_EQ(p.tones.size(), 2u);
    EXPECT_EQ(p.tones[0].divisor, 9121);
    EXPECT_EQ(p.tones[1].divisor, 9121);
    expect_steady_tones(p);
    const auto tongue = picture(pictures::TONGUE[c.tongue]);
    Video out = p.before;
    overlay(out, tongue, TONGUE_PLACE.x, TONGUE_PLACE.y, c.tongue_colour);
    EXPECT_SCREEN(p.tones[0].at_start, out);
    // The tongue's pixels go to colour 0, also over the mouth, which is then drawn whole.
    overlay(out, tongue, TONGUE_PLACE.x, TONGUE_PLACE.y, 0);
    solid(out, picture(pictures::MOUTH[c.mouth]), MOUTH_BOX.x, MOUTH_BOX.y, colour_number(c.mouth_colour));
    EXPECT_SCREEN(p.tones[1].at_start, out);
    EXPECT_SCREEN(p.after, out);
    // Shows that the tongue also leaves nothing behind outside the mouth box, where the redrawn
    // mouth could not cover it.
    EXPECT_SCREEN(p.after, p.before);
  }
}

TEST(EarWiggle, WigglesBothEarsTheRightOneMirroredThenPutsThemBack) {
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("ear variant " + std::to_string(k));
    test::ProgramFixture fixture;
    const Face f = apart(k);
    show_face(f);
    const Performance p = perform(fixture, 'E');
    ASSERT_EQ(p.tones.size(), 2u);
    EXPECT_EQ(p.tones[0].divisor, 2280);
    EXPECT_EQ(p.tones[1].divisor, 1437);
    expect_steady_tones(p);
    const int colour = colour_number(f.ear_colour);
    Video wiggle = p.before;
    solid(wiggle, picture(pictures::WIGGLE[k]), LEFT_EAR_BOX.x, LEFT_EAR_BOX.y, colour);
    // Only the right ear is mirrored, and both must be in place before the first tone starts,
    // because the screen is captured at that moment.
    solid(wiggle, picture(pictures::WIGGLE[k]), RIGHT_EAR_BOX.x, RIGHT_EAR_BOX.y, colour, true);
    EXPECT_SCREEN(p.tones[0].at_start, wiggle);
    Video ears = p.before;
    solid(ears, picture(pictures::EAR[k]), LEFT_EAR_BOX.x, LEFT_EAR_BOX.y, colour);
    solid(ears, picture(pictures::EAR[k]), RIGHT_EAR_BOX.x, RIGHT_EAR_BOX.y, colour, true);
    EXPECT_SCREEN(p.tones[1].at_start, ears);
    EXPECT_SCREEN(p.after, p.before);
  }
}

TEST(PerformAction, AMissingFeatureGivesTheTonesAloneAndDrawsNothing) {
  // The pointer to member lets each case name the feature to take away, so that one loop serves
  // mouth, eyes and ears.
  struct Case { std::uint8_t letter; std::optional<int> Face::*missing; std::vector<std::uint16_t> divisors; };
  const Case cases[] = {
      {'W', &Face::eyes, {570, 359}},   {'C', &Face::eyes, {1437, 1810, 2280}}, {'S', &Face::mouth, {1140, 718}},
      {'F', &Face::mouth, {2873, 4561}}, {'T', &Face::mouth, {9121, 9121}},     {'E', &Face::ears, {2280, 1437}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)));
    test::ProgramFixture fixture;
    Face f = apart(3);
    f.nose = 3;
    f.*c.missing = std::nullopt;
    show_face(f);  // with no mouth, tongue_image still names a tongue: it must not be drawn
    const Performance p = perform(fixture, c.letter);
    std::vector<std::uint16_t> divisors;
    for (const Tone& t : p.tones) divisors.push_back(t.divisor);
    EXPECT_EQ(divisors, c.divisors);
    expect_steady_tones(p);
    // Looking only at the final screen would miss something drawn and then erased, so the start of
    // each tone is checked as well.
    for (const Tone& t : p.tones) EXPECT_SCREEN(t.at_start, p.before);
    EXPECT_SCREEN(p.after, p.before);
  }
}

TEST(PerformAction, DelayIsTwoToneLengthsOfSilenceEvenWithSoundOn) {
  test::ProgramFixture fixture;
  Face f = apart(1);
  f.nose = 1;
  show_face(f);
  const std::uint8_t before_61 = fixture.machine().port61();
  const Performance p = perform(fixture, '-');
  EXPECT_TRUE(p.tones.empty());
  EXPECT_EQ(p.cycles, 2 * TONE_CYCLES);
  // Only the speaker bit is written, and only ever cleared.
  ASSERT_EQ(p.speaker_writes.size(), 4u);
  for (const auto& w : p.speaker_writes) EXPECT_EQ(w.port, 0x61);
  EXPECT_EQ(p.speaker_writes[1].cycle - p.speaker_writes[0].cycle, TONE_CYCLES);
  EXPECT_EQ(p.speaker_writes[3].cycle - p.speaker_writes[2].cycle, TONE_CYCLES);
  // 0xFD clears bit 1 and keeps the others, so the remaining bits of the port must come through
  // unchanged.
  EXPECT_EQ(fixture.machine().port61(), before_61 & 0xFD);
  EXPECT_SCREEN(p.after, p.before);
}

TEST(PerformAction, OtherCodesDoNothingAtAll) {
  // Lower-case letters are among the codes: the action letters count only as capitals.
  for (const std::uint8_t code : {std::uint8_t{'Y'}, std::uint8_t{'1'}, std::uint8_t{'w'}, std::uint8_t{'s'},
                                  std::uint8_t{'_'}, std::uint8_t{'$'}, std::uint8_t{0x00}, std::uint8_t{0xD7}}) {
    SCOPED_TRACE(int(code));
    test::ProgramFixture fixture;
    Face f = apart(2);
    f.nose = 2;
    show_face(f);
    const Performance p = perform(fixture, code);
    // Not even a silent wait is allowed, which sets an unknown code apart from the delay.
    EXPECT_EQ(p.cycles, 0u);
    EXPECT_TRUE(p.speaker_writes.empty());
    EXPECT_SCREEN(p.after, p.before);
  }
}

TEST(PerformAction, LeavesEveryVariableOfTheDataAreaAsItWas) {
  for (const std::uint8_t letter : {'W', 'C', 'S', 'F', 'T', 'E', '-'}) {
    test::ProgramFixture fixture;
    Face f = apart(4);
    f.nose = 4;
    show_face(f);
    bobblekin::DataArea& d = data();
    // Values unlike those of an empty program, so that an action which reset or advanced these
    // fields would be noticed.
    d.program_length = 7;
    d.repeat_position = 3;
    d.program_line.slots.fill('W');
    std::vector<std::uint8_t> before(sizeof d);
    std::memcpy(before.data(), &d, sizeof d);
    bobblekin::perform_action(letter);
    std::vector<std::uint8_t> after(sizeof d);
    std::memcpy(after.data(), &d, sizeof d);
    // Stops at the first byte that differs, or at the size when all agree, so a failure names the
    // offset of the changed variable.
    std::size_t first = 0;
    while (first < before.size() && before[first] == after[first]) ++first;
    EXPECT_EQ(first, before.size()) << static_cast<char>(letter) << ": data area byte " << first << " changed";
  }
}

}  // namespace
