// Build mode, driven through whole scripted sessions: the feature menu, the
// variant picker, and what each key does to the screen and the FaceState.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/screen.h"
#include "shell/data_area.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
using bobblekin::ImageSet;
using Screen = std::vector<std::uint8_t>;

// The title cut short by a key, sound on, dark background: the menu.
const std::string TO_BUILD = "wait 200ms\nkey space\nwait 100ms\nkey y\nkey n\nwait 50ms\n";

std::string press(const std::string& key, int times = 1) {
  std::string out;
  for (int i = 0; i < times; ++i) out += "key " + key + "\n";
  return out;
}
// Keys queued at once reach the machine a millisecond apart; the wait lets them all arrive.
std::string dump(const std::string& name) { return "wait 60ms\ndump-video " + name + "\n"; }

// Opens the picker of a feature from a fresh menu (arrow on MOUTH).
std::string open_picker(int feature) { return press("space", feature) + press("enter"); }

std::uint16_t word_at(const test::Session& s, std::size_t offset) { return s.word(static_cast<std::uint16_t>(offset)); }
std::uint8_t colour_of(const test::Session& s, int feature) {
  return s.byte(static_cast<std::uint16_t>(offsetof(DataArea, face.feature_colour) + static_cast<std::size_t>(feature)));
}

char cell(const Screen& video, int row, int column) {
  const std::string text = test::text_row(video, row);
  return column < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(column)] : ' ';
}

std::uint16_t menu_row(int feature) { return static_cast<std::uint16_t>((8 + 2 * feature) << 8); }

constexpr std::array<std::uint8_t, 5> START_COLOURS = {0xAA, 0x55, 0xFF, 0x55, 0xAA};
constexpr std::array<ImageSet, 5> ICONS = {ImageSet::MouthIcon, ImageSet::EyesIcon, ImageSet::EarsIcon,
                                           ImageSet::NoseIcon, ImageSet::HairIcon};
const char* const NAMES[] = {"MOUTH", "EYES", "EARS", "NOSE", "HAIR"};

// Lays an image of the session's bank over a screen at a byte-aligned pixel
// position, as plot_overlay (or its mirrored walk) would.
void put(Screen& screen, const test::Session& s, bobblekin::ImageRef image, int x, int y, int rows, int bytes_per_row,
         std::uint8_t colour, bool mirrored = false) {
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < bytes_per_row; ++b) {
      std::uint8_t source = s.byte(static_cast<std::uint16_t>(image + r * bytes_per_row + b));
      int column = x / 4 + b;
      if (mirrored) {
        source = bobblekin::reverse_bits(source);
        column = x / 4 + bytes_per_row - 1 - b;
      }
      std::uint8_t& v = screen[bobblekin::line_offset(y + r) + static_cast<unsigned>(column)];
      v = static_cast<std::uint8_t>((v & ~source) | (source & colour));
    }
}

int slot_x(int slot) { return 12 + 60 * (slot % 2); }
int slot_y(int slot) { return 64 + 32 * (slot / 2); }

// The picker's area as it should look for a feature in a colour, arrow cells aside.
Screen previews(const test::Session& s, int feature, std::uint8_t colour) {
  Screen screen(0x4000);
  for (int k = 0; k < 6; ++k) {
    const int x = slot_x(k), y = slot_y(k);
    switch (feature) {
      case bobblekin::MOUTH: put(screen, s, bobblekin::image_ref(ImageSet::Mouth, k), x, y, 16, 12, colour); break;
      case bobblekin::EYES:
        put(screen, s, bobblekin::image_ref(ImageSet::Eye, k), x, y, 16, 6, colour);
        put(screen, s, bobblekin::image_ref(ImageSet::Eye, k), x + 24, y, 16, 6, colour, true);
        break;
      case bobblekin::EARS: put(screen, s, bobblekin::image_ref(ImageSet::Ear, k), x, y, 24, 4, colour); break;
      case bobblekin::NOSE: put(screen, s, bobblekin::image_ref(ImageSet::Nose, k), x, y, 30, 8, colour); break;
      default: {
        const bobblekin::ImageRef tile = bobblekin::image_ref(ImageSet::HairTile, k);
        // Three tiles in a row; the even variants add two legs of two tiles: an arch.
        for (int t = 0; t < 3; ++t) put(screen, s, tile, x + 16 * t, y, 8, 4, colour);
        if (k % 2 == 0)
          for (int leg = 1; leg <= 2; ++leg) {
            put(screen, s, tile, x, y + 8 * leg, 8, 4, colour);
            put(screen, s, tile, x + 32, y + 8 * leg, 8, 4, colour);
          }
      }
    }
  }
  return screen;
}

bool in_arrow_cell(int x, int y) {
  const bool column = x < 8 || (x >= 64 && x < 72);
  const int row = y / 8;
  return column && (row == 9 || row == 13 || row == 17);
}

// The variant area x 0..119, lines 64..191, compared byte by byte.
void expect_area(const Screen& video, const Screen& expected, const std::string& what) {
  for (int y = 64; y < 192; ++y)
    for (int x = 0; x < 120; x += 4) {
      if (in_arrow_cell(x, y)) continue;
      const unsigned at = bobblekin::line_offset(y) + static_cast<unsigned>(x / 4);
      ASSERT_EQ(video[at], expected[at]) << what << ": x " << x << " line " << y;
    }
}

// The slot whose arrow shows, -1 if none or more than one.
int arrow_slot(const Screen& video) {
  int found = -1;
  for (int k = 0; k < 6; ++k) {
    const char c = cell(video, 9 + 4 * (k / 2), 8 * (k % 2));
    if (c == '>') {
      if (found >= 0) return -1;
      found = k;
    } else if (c != ' ') {
      return -1;
    }
  }
  return found;
}

// The menu row whose arrow shows, -1 if none or more than one.
int arrow_feature(const Screen& video) {
  int found = -1;
  for (int f = 0; f < 5; ++f) {
    const char c = cell(video, 8 + 2 * f, 0);
    if (c == '>') {
      if (found >= 0) return -1;
      found = f;
    } else if (c != ' ') {
      return -1;
    }
  }
  return found;
}

void expect_icon(const Screen& video, const test::Session& s, int feature, std::uint8_t colour) {
  Screen expected(0x4000);
  put(expected, s, bobblekin::image_ref(ICONS[static_cast<std::size_t>(feature)]), 12, 64 + 16 * feature, 8, 4, colour);
  for (int y = 64 + 16 * feature; y < 72 + 16 * feature; ++y)
    for (int b = 3; b < 7; ++b) {
      const unsigned at = bobblekin::line_offset(y) + static_cast<unsigned>(b);
      EXPECT_EQ(video[at], expected[at]) << NAMES[feature] << " icon, line " << y << " byte " << b;
    }
}

void expect_instructions(const Screen& video) {
  EXPECT_EQ(test::text_row(video, 0), "Press SPACE BAR for feature.");
  EXPECT_EQ(test::text_row(video, 2), "Press ENTER to choose.");
  EXPECT_EQ(test::text_row(video, 4), "Press ESCAPE for another color.");
  EXPECT_EQ(test::text_row(video, 24), " 1 BUILD 2 PROGRAM 3 GAME 4 CHOICES");
}

void expect_menu(const Screen& video, int marked) {
  expect_instructions(video);
  // The names in the menu's columns (the face shares their text rows).
  for (int f = 0; f < 5; ++f) {
    std::string name = test::text_row(video, 8 + 2 * f).substr(4, 11);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(name, NAMES[f]) << f;
  }
  EXPECT_EQ(arrow_feature(video), marked);
}

// The face's part of the screen, right of the menu.
Screen face_area(const Screen& video) {
  Screen out;
  for (int y = 40; y < 192; ++y)
    for (int b = 30; b < 80; ++b) out.push_back(video[bobblekin::line_offset(y) + static_cast<unsigned>(b)]);
  return out;
}

// Whether a box of the screen shows exactly an image of the bank in a colour.
bool shows(const Screen& video, const test::Session& s, bobblekin::ImageRef image, int x, int y, int rows,
           int bytes_per_row, std::uint8_t colour) {
  Screen expected(0x4000);
  put(expected, s, image, x, y, rows, bytes_per_row, colour);
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < bytes_per_row; ++b) {
      const unsigned at = bobblekin::line_offset(y + r) + static_cast<unsigned>(x / 4 + b);
      if (video[at] != expected[at]) return false;
    }
  return true;
}

TEST(BuildMode, MenuShowsTheFeaturesWithTheirIconsInTheirColours) {
  const test::Session s = test::run_session(TO_BUILD + dump("menu"));
  const Screen& menu = s.dump("menu");
  expect_menu(menu, bobblekin::MOUTH);
  for (int f = 0; f < 5; ++f) expect_icon(menu, s, f, START_COLOURS[static_cast<std::size_t>(f)]);
  // Nothing chosen: the face is the head outline alone.
  int face_pixels = 0;
  for (int y = 40; y < 192; ++y)
    for (int x = 120; x < 320; ++x)
      if (test::pixel_of(menu, x, y)) {
        EXPECT_EQ(test::pixel_of(menu, x, y), 3);
        EXPECT_TRUE(x >= 200 && x <= 287 && y >= 64 && y <= 139) << x << "," << y;
        ++face_pixels;
      }
  EXPECT_EQ(face_pixels, 248);
}

TEST(BuildMode, SpaceWalksTheMenuArrowAndWrapsFromHairToMouth) {
  std::string script = TO_BUILD;
  for (int i = 1; i <= 6; ++i) script += press("space") + dump("after " + std::to_string(i));
  const test::Session s = test::run_session(script);
  const int expected[] = {bobblekin::EYES, bobblekin::EARS, bobblekin::NOSE, bobblekin::HAIR, bobblekin::MOUTH,
                          bobblekin::EYES};
  for (int i = 1; i <= 6; ++i) {
    const Screen& video = s.dump("after " + std::to_string(i));
    expect_menu(video, expected[i - 1]);
    for (int f = 0; f < 5; ++f) expect_icon(video, s, f, START_COLOURS[static_cast<std::size_t>(f)]);
  }
  EXPECT_EQ(word_at(s, offsetof(DataArea, menu_arrow)), menu_row(bobblekin::EYES));
}

TEST(BuildMode, EscOnTheMenuStepsTheMarkedFeaturesColour) {
  // Starting from the start-up colours: 0x55 -> 0xAA -> 0xFF -> 0x55.
  const std::array<std::array<std::uint8_t, 4>, 5> cycles = {{
      {0xFF, 0x55, 0xAA, 0xFF},
      {0xAA, 0xFF, 0x55, 0xAA},
      {0x55, 0xAA, 0xFF, 0x55},
      {0xAA, 0xFF, 0x55, 0xAA},
      {0xFF, 0x55, 0xAA, 0xFF},
  }};
  for (int f = 0; f < 5; ++f) {
    std::string script = TO_BUILD + press("space", f) + dump("before");
    for (int n = 0; n < 4; ++n) script += press("esc") + dump("esc " + std::to_string(n));
    const test::Session s = test::run_session(script);
    const Screen& before = s.dump("before");
    for (int n = 0; n < 4; ++n) {
      const Screen& video = s.dump("esc " + std::to_string(n));
      expect_menu(video, f);
      for (int g = 0; g < 5; ++g)
        expect_icon(video, s, g, g == f ? cycles[static_cast<std::size_t>(f)][static_cast<std::size_t>(n)]
                                        : START_COLOURS[static_cast<std::size_t>(g)]);
      // No variant chosen: the face stays the bare outline.
      EXPECT_EQ(face_area(video), face_area(before)) << NAMES[f] << " esc " << n;
    }
    EXPECT_EQ(colour_of(s, f), cycles[static_cast<std::size_t>(f)][3]) << NAMES[f];
    EXPECT_EQ(word_at(s, offsetof(DataArea, face.mouth_image)) | word_at(s, offsetof(DataArea, face.eye_image)) |
                  word_at(s, offsetof(DataArea, face.ear_image)) | word_at(s, offsetof(DataArea, face.nose_image)) |
                  word_at(s, offsetof(DataArea, face.hair_image)),
              0);
  }
}

TEST(BuildMode, EnterOpensThePickerWithTheSixVariantsOfTheMarkedFeature) {
  for (int f = 0; f < 5; ++f) {
    const test::Session s = test::run_session(TO_BUILD + press("space", f) + dump("menu") + press("enter") + dump("picker"));
    const Screen& picker = s.dump("picker");
    // Names, icons and arrow gone; each slot shows its variant in the feature's colour.
    expect_area(picker, previews(s, f, START_COLOURS[static_cast<std::size_t>(f)]), NAMES[f]);
    EXPECT_EQ(arrow_slot(picker), 0) << NAMES[f];
    expect_instructions(picker);
    EXPECT_EQ(face_area(picker), face_area(s.dump("menu"))) << NAMES[f];
    EXPECT_EQ(s.byte(offsetof(DataArea, selected_feature)), f);
    EXPECT_EQ(word_at(s, offsetof(DataArea, picker_arrow)), 0x0900);
  }
}

TEST(BuildMode, PickerPreviewsShowEyePairsSingleEarsAndHairArchesAndStrips) {
  // The whole-area comparison above says this too; here the shapes are named.
  const test::Session eyes = test::run_session(TO_BUILD + open_picker(bobblekin::EYES) + dump("p"));
  const test::Session ears = test::run_session(TO_BUILD + open_picker(bobblekin::EARS) + dump("p"));
  const test::Session hair = test::run_session(TO_BUILD + open_picker(bobblekin::HAIR) + dump("p"));
  for (int k = 0; k < 6; ++k) {
    const int x = slot_x(k), y = slot_y(k);
    const bobblekin::ImageRef eye = bobblekin::image_ref(ImageSet::Eye, k);
    Screen pair(0x4000);
    put(pair, eyes, eye, x + 24, y, 16, 6, 0x55, true);
    EXPECT_TRUE(shows(eyes.dump("p"), eyes, eye, x, y, 16, 6, 0x55)) << "eye " << k;
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 6; ++b) {
        const unsigned at = bobblekin::line_offset(y + r) + static_cast<unsigned>(x / 4 + 6 + b);
        EXPECT_EQ(eyes.dump("p")[at], pair[at]) << "mirrored eye " << k << " row " << r << " byte " << b;
      }
    const bobblekin::ImageRef ear = bobblekin::image_ref(ImageSet::Ear, k);
    EXPECT_TRUE(shows(ears.dump("p"), ears, ear, x, y, 24, 4, 0xFF)) << "ear " << k;
    for (int r = 0; r < 24; ++r)
      for (int b = 4; b < 12; ++b)
        EXPECT_EQ(ears.dump("p")[bobblekin::line_offset(y + r) + static_cast<unsigned>(x / 4 + b)], 0)
            << "ear " << k << " has no second ear";
    const bobblekin::ImageRef tile = bobblekin::image_ref(ImageSet::HairTile, k);
    auto tile_at = [&](int tx, int ty) { return shows(hair.dump("p"), hair, tile, tx, ty, 8, 4, 0xAA); };
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(tile_at(x + 16 * t, y)) << "hair " << k << " top tile " << t;
    for (int leg = 1; leg <= 2; ++leg) {
      EXPECT_EQ(tile_at(x, y + 8 * leg), k % 2 == 0) << "hair " << k << " left leg " << leg;
      EXPECT_EQ(tile_at(x + 32, y + 8 * leg), k % 2 == 0) << "hair " << k << " right leg " << leg;
      EXPECT_FALSE(tile_at(x + 16, y + 8 * leg)) << "hair " << k << ": the arch is open in the middle";
    }
  }
}

TEST(BuildMode, SpaceWalksThePickerArrowThroughTheSlotsAndBackToSlotZero) {
  std::string script = TO_BUILD + open_picker(bobblekin::NOSE) + dump("slot 0");
  for (int i = 1; i <= 7; ++i) script += press("space") + dump("space " + std::to_string(i));
  script += press("enter") + dump("chosen");
  const test::Session s = test::run_session(script);
  const Screen expected = previews(s, bobblekin::NOSE, 0x55);
  EXPECT_EQ(arrow_slot(s.dump("slot 0")), 0);
  for (int i = 1; i <= 7; ++i) {
    const Screen& video = s.dump("space " + std::to_string(i));
    EXPECT_EQ(arrow_slot(video), i % 6) << "after " << i << " spaces";
    expect_area(video, expected, "after " + std::to_string(i) + " spaces");
  }
  // Seven spaces from slot 0 end on slot 1.
  EXPECT_EQ(word_at(s, offsetof(DataArea, face.nose_image)), bobblekin::image_ref(ImageSet::Nose, 1));
}

TEST(BuildMode, EnterInThePickerPutsTheMarkedVariantOnTheFace) {
  struct Field {
    ImageSet set;
    std::size_t offset;
  };
  const Field fields[] = {
      {ImageSet::Mouth, offsetof(DataArea, face.mouth_image)}, {ImageSet::Eye, offsetof(DataArea, face.eye_image)},
      {ImageSet::Ear, offsetof(DataArea, face.ear_image)},     {ImageSet::Nose, offsetof(DataArea, face.nose_image)},
      {ImageSet::HairTile, offsetof(DataArea, face.hair_image)},
  };
  for (int f = 0; f < 5; ++f)
    for (int v = 0; v < 6; ++v) {
      const test::Session s = test::run_session(TO_BUILD + open_picker(f) + press("space", v) + press("enter") + dump("menu"));
      const std::string what = std::string(NAMES[f]) + " " + std::to_string(v);
      for (int g = 0; g < 5; ++g)
        EXPECT_EQ(word_at(s, fields[g].offset), g == f ? bobblekin::image_ref(fields[g].set, v) : 0) << what;
      if (f == bobblekin::MOUTH) {
        EXPECT_EQ(word_at(s, offsetof(DataArea, face.tongue_image)), bobblekin::image_ref(ImageSet::Tongue, v)) << what;
      }
      if (f == bobblekin::HAIR) {
        EXPECT_EQ(s.byte(offsetof(DataArea, face.hair_variant)), v) << what;
      }
      for (int g = 0; g < 5; ++g) EXPECT_EQ(colour_of(s, g), START_COLOURS[static_cast<std::size_t>(g)]) << what;
      // Back on the menu, the arrow on the next feature, after HAIR on MOUTH.
      const int next = (f + 1) % 5;
      EXPECT_EQ(word_at(s, offsetof(DataArea, menu_arrow)), menu_row(next)) << what;
      const Screen& menu = s.dump("menu");
      expect_menu(menu, next);
      // And the face shows the variant.
      const bobblekin::ImageRef image = bobblekin::image_ref(fields[f].set, v);
      const std::uint8_t colour = START_COLOURS[static_cast<std::size_t>(f)];
      switch (f) {
        case bobblekin::MOUTH: EXPECT_TRUE(shows(menu, s, image, 220, 118, 16, 12, colour)) << what; break;
        case bobblekin::EYES: EXPECT_TRUE(shows(menu, s, image, 212, 86, 16, 6, colour)) << what; break;
        case bobblekin::EARS: EXPECT_TRUE(shows(menu, s, image, 184, 86, 24, 4, colour)) << what; break;
        case bobblekin::NOSE: EXPECT_TRUE(shows(menu, s, image, 228, 86, 30, 8, colour)) << what; break;
        default:
          // Both layouts have a tile at x 228 on lines 62 to 69; only the full one at x 180.
          EXPECT_TRUE(shows(menu, s, image, 228, 62, 8, 4, colour)) << what;
          EXPECT_EQ(shows(menu, s, image, 180, 62, 8, 4, colour), v % 2 == 0) << what;
      }
    }
}

TEST(BuildMode, ChoosingAgainReplacesTheEarlierVariantAndKeepsTheColour) {
  // Mouth 3, then back round to MOUTH, a new colour, and mouth 1.
  const test::Session mouth = test::run_session(TO_BUILD + open_picker(bobblekin::MOUTH) + press("space", 3) +
                                                press("enter") + press("space", 4) + press("esc") + press("enter") +
                                                press("space") + press("enter") + dump("menu"));
  EXPECT_EQ(word_at(mouth, offsetof(DataArea, face.mouth_image)), bobblekin::image_ref(ImageSet::Mouth, 1));
  EXPECT_EQ(word_at(mouth, offsetof(DataArea, face.tongue_image)), bobblekin::image_ref(ImageSet::Tongue, 1));
  EXPECT_EQ(colour_of(mouth, bobblekin::MOUTH), 0xFF);
  // The box holds mouth 1 alone: nothing of mouth 3 is left under it.
  EXPECT_TRUE(shows(mouth.dump("menu"), mouth, bobblekin::image_ref(ImageSet::Mouth, 1), 220, 118, 16, 12, 0xFF));

  // Hair 4 (the full crop), then hair 1 (the cap): variant and tile change together.
  const test::Session hair = test::run_session(TO_BUILD + open_picker(bobblekin::HAIR) + press("space", 4) +
                                               press("enter") + press("space", 4) + press("enter") + press("space") +
                                               press("enter") + dump("menu"));
  EXPECT_EQ(hair.byte(offsetof(DataArea, face.hair_variant)), 1);
  EXPECT_EQ(word_at(hair, offsetof(DataArea, face.hair_image)), bobblekin::image_ref(ImageSet::HairTile, 1));
  const Screen& video = hair.dump("menu");
  EXPECT_TRUE(shows(video, hair, bobblekin::image_ref(ImageSet::HairTile, 1), 228, 62, 8, 4, 0xAA));
  // The crop's outer tiles are gone: the screen is redrawn from clear.
  for (int y = 54; y < 86; ++y)
    for (int x = 180; x < 196; ++x) EXPECT_EQ(test::pixel_of(video, x, y), 0) << x << "," << y;
}

TEST(BuildMode, EscInThePickerRecoloursAndPutsTheArrowBackOnSlotZero) {
  // Eyes 1 chosen first, so the face shows the colour too; then round to EYES again.
  const std::string script = TO_BUILD + open_picker(bobblekin::EYES) + press("space") + press("enter") +
                             press("space", 4) + press("enter") + press("space", 3) + press("esc") + dump("esc 1") +
                             press("space", 5) + press("esc") + dump("esc 2") + press("esc") + dump("esc 3") +
                             press("enter") + dump("chosen");
  const test::Session s = test::run_session(script);
  const std::uint8_t colours[] = {0xAA, 0xFF, 0x55};
  for (int n = 1; n <= 3; ++n) {
    const Screen& video = s.dump("esc " + std::to_string(n));
    const std::uint8_t colour = colours[n - 1];
    const std::string what = "esc " + std::to_string(n);
    // The previews in the new colour, no names or icons, the arrow on slot 0.
    expect_area(video, previews(s, bobblekin::EYES, colour), what);
    EXPECT_EQ(arrow_slot(video), 0) << what;
    expect_instructions(video);
    // The face's eyes in the new colour too.
    EXPECT_TRUE(shows(video, s, bobblekin::image_ref(ImageSet::Eye, 1), 212, 86, 16, 6, colour)) << what;
  }
  // Enter after the last Esc takes slot 0, in the colour of the last Esc.
  EXPECT_EQ(word_at(s, offsetof(DataArea, face.eye_image)), bobblekin::image_ref(ImageSet::Eye, 0));
  EXPECT_EQ(colour_of(s, bobblekin::EYES), 0x55);
  for (int g : {bobblekin::MOUTH, bobblekin::EARS, bobblekin::NOSE, bobblekin::HAIR})
    EXPECT_EQ(colour_of(s, g), START_COLOURS[static_cast<std::size_t>(g)]) << NAMES[g];
  expect_menu(s.dump("chosen"), bobblekin::EARS);
}

TEST(BuildMode, KeyOneInThePickerGoesBackToTheMenuWithNothingChosen) {
  const test::Session s = test::run_session(TO_BUILD + press("space", 2) + dump("menu") + press("enter") +
                                            press("space", 2) + press("1") + dump("back"));
  // The very same menu as before the picker opened, the arrow still on EARS.
  EXPECT_EQ(s.dump("back"), s.dump("menu"));
  expect_menu(s.dump("back"), bobblekin::EARS);
  EXPECT_EQ(word_at(s, offsetof(DataArea, face.ear_image)), 0);
  EXPECT_EQ(word_at(s, offsetof(DataArea, menu_arrow)), menu_row(bobblekin::EARS));
}

TEST(BuildMode, KeysWithNoMeaningHereChangeNothingAtEitherDispatchPoint) {
  // The action letters and Y, N in both cases, and keys outside the key table.
  const std::string idle = "type YNWCSFTE-ynwcsfte\ntype xq0579\n" + press("tab") + press("backspace") + "wait 50ms\n";
  // Menu, arrow on NOSE.
  const test::Session menu = test::run_session(TO_BUILD + press("space", 3) + dump("before") + idle + dump("after"));
  EXPECT_EQ(menu.dump("after"), menu.dump("before"));
  EXPECT_EQ(word_at(menu, offsetof(DataArea, menu_arrow)), menu_row(bobblekin::NOSE));
  EXPECT_EQ(word_at(menu, offsetof(DataArea, face.nose_image)), 0);
  for (int g = 0; g < 5; ++g) EXPECT_EQ(colour_of(menu, g), START_COLOURS[static_cast<std::size_t>(g)]);
  // Picker of EARS, arrow on slot 3: it stays there, as Enter then shows.
  const test::Session picker = test::run_session(TO_BUILD + open_picker(bobblekin::EARS) + press("space", 3) +
                                                 dump("before") + idle + dump("after") + press("enter") + dump("end"));
  EXPECT_EQ(picker.dump("after"), picker.dump("before"));
  EXPECT_EQ(arrow_slot(picker.dump("after")), 3);
  EXPECT_EQ(word_at(picker, offsetof(DataArea, face.ear_image)), bobblekin::image_ref(ImageSet::Ear, 3));
  for (int g = 0; g < 5; ++g) EXPECT_EQ(colour_of(picker, g), START_COLOURS[static_cast<std::size_t>(g)]);
}

TEST(BuildMode, KeysTwoThreeFourLeaveFromBothDispatchPointsAndTheArrowOutlivesThem) {
  struct Target {
    std::string key;
    const char* top_line;
  };
  const Target screens[] = {
      {"2", "Press SPACE BAR to write program."},
      {"3", "Follow me."},
      {"4", "Sound ? (Yes/No)"},
  };
  for (const Target& target : screens)
    for (bool from_picker : {false, true}) {
      const std::string where = std::string(from_picker ? "picker" : "menu") + ", key " + target.key;
      const test::Session s = test::run_session(TO_BUILD + press("space", 3) + (from_picker ? press("enter") : "") +
                                                press(target.key) + dump("left") + press("1") + dump("back"));
      EXPECT_EQ(test::text_row(s.dump("left"), 0), target.top_line) << where;
      // Key 1 brings the menu back with the arrow where it was.
      expect_menu(s.dump("back"), bobblekin::NOSE);
      EXPECT_EQ(word_at(s, offsetof(DataArea, menu_arrow)), menu_row(bobblekin::NOSE)) << where;
    }
}

}  // namespace
