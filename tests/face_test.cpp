// The face drawn from the FaceState: the head outline, each feature in its box
// and colour, right-hand copies mirrored, and the hair tiles laid last.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "render/face.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "tests/harness.h"

namespace {

using bobblekin::ImageSet;
using Screen = std::vector<std::uint8_t>;
using Pixel = std::pair<int, int>;  // x, y

// A pixel of an image of the bank: 0 or 3.
int image_pixel(bobblekin::ImageRef image, int bytes_per_row, int x, int y) {
  // A byte packs four pixels with the leftmost in the top two bits. For x = 5 the byte is x / 4 =
  // 1 of the row and the shift is 6 - 2 * 1 = 4, which brings bits 5 and 4 down.
  const std::uint8_t b = bobblekin::data_byte(static_cast<std::uint16_t>(image + y * bytes_per_row + x / 4));
  return (b >> (6 - 2 * (x % 4))) & 3;
}

// Stores the face in the shared data area, clears the screen, draws, and copies all 0x4000 bytes
// of video memory. The face stays stored afterwards, so a bare draw_face() later draws the same
// one again.
Screen draw(const bobblekin::FaceState& face) {
  bobblekin::data().face = face;
  bobblekin::clear_screen();
  bobblekin::draw_face();
  Screen video(0x4000);
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = bobblekin::video_read(static_cast<bobblekin::ScreenOffset>(i));
  return video;
}

// Value initialisation leaves every image reference 0, which stands for a feature that is not
// there. The colours are bytes with one pixel value repeated four times: 0xAA is pixel 2, 0x55
// pixel 1 and 0xFF pixel 3.
bobblekin::FaceState start_up_face() {
  bobblekin::FaceState face{};
  face.feature_colour = {0xAA, 0x55, 0xFF, 0x55, 0xAA};
  return face;
}

// Variant k of every feature.
bobblekin::FaceState full_face(int k) {
  bobblekin::FaceState face = start_up_face();
  face.mouth_image = bobblekin::image_ref(ImageSet::Mouth, k);
  // feature_pixels has no case for the tongue, so a comparison with it also checks that a tongue
  // image set here adds nothing to the drawing.
  face.tongue_image = bobblekin::image_ref(ImageSet::Tongue, k);
  face.eye_image = bobblekin::image_ref(ImageSet::Eye, k);
  face.ear_image = bobblekin::image_ref(ImageSet::Ear, k);
  face.nose_image = bobblekin::image_ref(ImageSet::Nose, k);
  face.hair_image = bobblekin::image_ref(ImageSet::HairTile, k);
  face.hair_variant = static_cast<std::uint8_t>(k);
  return face;
}

// Keeps only where pixels are nonzero, not their values, so two screens that differ in colour
// alone compare equal here. Tests that care about colour ask pixel_of as well.
std::set<Pixel> set_pixels(const Screen& video) {
  std::set<Pixel> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (test::pixel_of(video, x, y)) out.insert({x, y});
  return out;
}

// The features' boxes, by pixel position; a mirrored copy lies at 487 - x.
struct Box {
  bobblekin::Feature feature;
  ImageSet set;
  // The width must be a multiple of 4, since width / 4 is used as the image's bytes per row.
  int x, y, width, rows;
  bool pair;
};
constexpr Box BOXES[] = {
    {bobblekin::MOUTH, ImageSet::Mouth, 220, 118, 48, 16, false},
    {bobblekin::EYES, ImageSet::Eye, 212, 86, 24, 16, true},
    {bobblekin::EARS, ImageSet::Ear, 184, 86, 16, 24, true},
    {bobblekin::NOSE, ImageSet::Nose, 228, 86, 32, 30, false},
};

// Hair tiles by left pixel column and top line.
constexpr std::array<Pixel, 30> FULL_HAIR = {{
    {180, 54}, {196, 54}, {212, 54}, {228, 54}, {244, 54}, {260, 54}, {276, 54}, {292, 54},
    {180, 62}, {196, 62}, {212, 62}, {228, 62}, {244, 62}, {260, 62}, {276, 62}, {292, 62},
    {180, 70}, {196, 70}, {212, 70}, {260, 70}, {276, 70}, {292, 70},
    {180, 78}, {196, 78}, {276, 78}, {292, 78},
    {188, 110}, {284, 110}, {188, 118}, {284, 118},
}};
// The array size must match the list, because a missing entry would be filled in as a tile at 0,0.
// Left columns must be multiples of 4, as the tile test turns them into byte columns.
constexpr std::array<Pixel, 16> SHORT_HAIR = {{
    {212, 54}, {228, 54}, {244, 54}, {260, 54},
    {196, 62}, {212, 62}, {228, 62}, {244, 62}, {260, 62}, {276, 62},
    {196, 70}, {212, 70}, {260, 70}, {276, 70},
    {196, 78}, {276, 78},
}};

std::vector<Pixel> hair_layout(int variant) {
  // Only the lowest bit of the variant picks the layout: 1, 3 and 5 give the short hair, 0, 2 and
  // 4 the full hair.
  if (variant & 1) return {SHORT_HAIR.begin(), SHORT_HAIR.end()};
  return {FULL_HAIR.begin(), FULL_HAIR.end()};
}

// The pixels a feature of the face sets, each with the place in its image it comes from.
std::set<Pixel> feature_pixels(const bobblekin::FaceState& face, bobblekin::Feature feature) {
  std::set<Pixel> out;
  if (feature == bobblekin::HAIR) {
    if (face.hair_image == 0) return out;
    // Only the texture's set pixels are collected. The tiles are laid solid, so a caller that
    // needs to know what the hair hides must add the whole 16 x 8 area itself.
    for (const Pixel& tile : hair_layout(face.hair_variant))
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
          if (image_pixel(face.hair_image, 4, x, y)) out.insert({tile.first + x, tile.second + y});
    return out;
  }
  // Indexed by the Feature value, so the order here must follow the enum. Hair has returned above
  // and must not reach this array, which has no entry for it.
  const bobblekin::ImageRef images[] = {face.mouth_image, face.eye_image, face.ear_image, face.nose_image};
  const bobblekin::ImageRef image = images[feature];
  if (image == 0) return out;
  for (const Box& box : BOXES) {
    if (box.feature != feature) continue;
    for (int y = 0; y < box.rows; ++y)
      for (int x = 0; x < box.width; ++x)
        if (image_pixel(image, box.width / 4, x, y)) {
          out.insert({box.x + x, box.y + y});
          // The left eye's first column, 212, has its mirror at 487 - 212 = 275, the last column
          // of the right copy.
          if (box.pair) out.insert({487 - (box.x + x), box.y + y});
        }
  }
  return out;
}

TEST(Face, StartUpFaceIsTheHeadOutlineAlone) {
  test::ProgramFixture fixture;
  const Screen video = draw(start_up_face());
  const std::set<Pixel> outline = set_pixels(video);
  // The exact count catches a gap or a stray pixel on the curved parts, which the checks of the
  // flat and straight parts below do not reach.
  EXPECT_EQ(outline.size(), 248u);
  for (const auto& [x, y] : outline) {
    EXPECT_EQ(test::pixel_of(video, x, y), 3) << x << "," << y;
    EXPECT_TRUE(x >= 200 && x <= 287 && y >= 64 && y <= 139) << x << "," << y;
  }
  // Flat top and bottom from x 226 to 261; straight sides from line 90 to 113.
  for (int y : {64, 139})
    for (int x = 180; x < 310; ++x) EXPECT_EQ(outline.count({x, y}), x >= 226 && x <= 261 ? 1u : 0u) << x << "," << y;
  for (int y = 90; y <= 113; ++y)
    for (int x = 180; x < 310; ++x) EXPECT_EQ(outline.count({x, y}), x == 200 || x == 287 ? 1u : 0u) << x << "," << y;
}

TEST(Face, OutlineIsSymmetricLeftToRightAndTopToBottom) {
  test::ProgramFixture fixture;
  const std::set<Pixel> outline = set_pixels(draw(start_up_face()));
  // With an empty outline the loop below would check nothing and the test would pass.
  ASSERT_FALSE(outline.empty());
  // The mirror sums come from the outline's edges: 200 + 287 = 487 across and 64 + 139 = 203 down.
  for (const auto& [x, y] : outline) {
    EXPECT_TRUE(outline.count({487 - x, y})) << x << "," << y;
    EXPECT_TRUE(outline.count({x, 203 - y})) << x << "," << y;
    EXPECT_TRUE(outline.count({487 - x, 203 - y})) << x << "," << y;
  }
}

TEST(Face, OutlineIsColourThreeWhateverTheFeatureColours) {
  test::ProgramFixture fixture;
  const std::set<Pixel> reference = set_pixels(draw(start_up_face()));
  bobblekin::FaceState face = start_up_face();
  // Every feature colour is pixel 1 here, so an outline drawn in any of them would show up as 1
  // instead of 3.
  face.feature_colour = {0x55, 0x55, 0x55, 0x55, 0x55};
  const Screen video = draw(face);
  EXPECT_EQ(set_pixels(video), reference);
  for (const auto& [x, y] : reference) EXPECT_EQ(test::pixel_of(video, x, y), 3);
}

TEST(Face, EachFeatureFillsItsBoxAndRightCopiesMirrorTheLeft) {
  test::ProgramFixture fixture;
  const std::set<Pixel> outline = set_pixels(draw(start_up_face()));
  struct Colour {
    std::uint8_t pattern;
    int pixel;
  };
  for (const Box& box : BOXES)
    for (int k = 0; k < 6; ++k)
      for (const Colour colour : {Colour{0x55, 1}, Colour{0xAA, 2}, Colour{0xFF, 3}}) {
        // One feature alone, so no other box lies over it.
        bobblekin::FaceState face = start_up_face();
        const bobblekin::ImageRef image = bobblekin::image_ref(box.set, k);
        switch (box.feature) {
          case bobblekin::MOUTH: face.mouth_image = image; break;
          case bobblekin::EYES: face.eye_image = image; break;
          case bobblekin::EARS: face.ear_image = image; break;
          default: face.nose_image = image; break;
        }
        face.feature_colour[box.feature] = colour.pattern;
        const Screen video = draw(face);
        for (int y = 0; y < box.rows; ++y)
          for (int x = 0; x < box.width; ++x) {
            // A set image pixel is 3, so masking it with the pattern leaves the colour's own pixel
            // value. Expecting 0 elsewhere also means that the outline may not pass through a box.
            const int expected = image_pixel(image, box.width / 4, x, y) ? colour.pixel : 0;
            ASSERT_EQ(test::pixel_of(video, box.x + x, box.y + y), expected)
                << "feature " << int(box.feature) << " variant " << k << " at " << x << "," << y;
            if (box.pair) {
              ASSERT_EQ(test::pixel_of(video, 487 - (box.x + x), box.y + y), expected)
                  << "right copy of feature " << int(box.feature) << " variant " << k << " at " << x << "," << y;
            }
          }
        // And nothing outside the boxes but the outline.
        std::set<Pixel> rest = set_pixels(video);
        // Both copies of a pair are removed. What is left must equal the whole outline, so a
        // feature pixel lying on the outline would fail too, by erasing part of it.
        for (const Pixel& p : feature_pixels(face, box.feature)) rest.erase(p);
        ASSERT_EQ(rest, outline) << "feature " << int(box.feature) << " variant " << k;
      }
}

TEST(Face, HairTilesAreLaidSolidInTheLayoutOfTheVariant) {
  test::ProgramFixture fixture;
  const Screen outline = draw(start_up_face());
  for (int k = 0; k < 6; ++k)
    for (const std::uint8_t colour : {std::uint8_t{0x55}, std::uint8_t{0xAA}, std::uint8_t{0xFF}}) {
      bobblekin::FaceState face = start_up_face();
      face.hair_image = bobblekin::image_ref(ImageSet::HairTile, k);
      face.hair_variant = static_cast<std::uint8_t>(k);
      face.feature_colour[bobblekin::HAIR] = colour;
      // The outline, with each tile's 16 x 8 pixels replaced by the texture.
      Screen expected = outline;
      for (const auto& [tx, ty] : hair_layout(k))
        for (int y = 0; y < 8; ++y)
          for (int b = 0; b < 4; ++b) {
            const std::uint8_t tile = bobblekin::data_byte(static_cast<std::uint16_t>(face.hair_image + 4 * y + b));
            // Assigned, not merged: a zero texture pixel blanks the outline beneath it. A texture
            // byte 0xF3 in colour 0x55 gives 0x51, and a tile at column 180 starts at byte 45 of
            // the line.
            expected[bobblekin::line_offset(ty + y) + static_cast<unsigned>(tx / 4 + b)] = tile & colour;
          }
      const Screen video = draw(face);
      for (std::size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(video[i], expected[i]) << "hair " << k << " colour " << std::hex << int(colour) << " byte " << i;
    }
}

TEST(Face, HairHidesTheWholeTopOfTheOutline) {
  test::ProgramFixture fixture;
  const Screen outline = draw(start_up_face());
  for (int layout = 0; layout < 2; ++layout) {
    const std::vector<Pixel> tiles = hair_layout(layout);
    // Runs from the outline's top line to the last line of the upper tiles, 78 + 7 = 85. Below
    // that the sides of the head may show.
    for (int y = 64; y <= 85; ++y)
      for (int x = 0; x < 320; ++x) {
        if (!test::pixel_of(outline, x, y)) continue;
        bool covered = false;
        for (const auto& [tx, ty] : tiles) covered |= x >= tx && x < tx + 16 && y >= ty && y < ty + 8;
        EXPECT_TRUE(covered) << "layout " << layout << ": outline pixel " << x << "," << y << " shows";
      }
  }
}

TEST(Face, AColourChangeRepaintsOnlyThatFeaturesVisiblePixels) {
  test::ProgramFixture fixture;
  std::vector<bobblekin::FaceState> faces;
  for (int k = 0; k < 6; ++k) faces.push_back(full_face(k));
  // None of the drawn noses reaches an eye's set pixels, so one nose of this
  // bank is made a filled block: it then lies over the inner strip of both eyes.
  const bobblekin::ImageRef block = bobblekin::image_ref(ImageSet::Nose, 5);
  // The nose is 8 bytes by 30 rows, hence 240 bytes. Faces hold references into the bank, not
  // copies, so full_face(5), already in the list, now has the block for a nose as well.
  for (int i = 0; i < 240; ++i) bobblekin::data().image_bank[static_cast<std::size_t>(block - bobblekin::IMAGE_BANK_OFFSET + i)] = 0xFF;
  bobblekin::FaceState covered = full_face(2);
  covered.nose_image = block;
  faces.push_back(covered);

  for (std::size_t i = 0; i < faces.size(); ++i) {
    const bobblekin::FaceState& face = faces[i];
    // Which feature shows at each pixel: the last one drawn there.
    std::array<std::set<Pixel>, 5> visible;
    std::set<Pixel> taken;
    // Walks the drawing order backwards, from the hair drawn last to the mouth drawn first. The
    // first feature to claim a pixel is the one on top, and later claims are refused by the set.
    for (int f = bobblekin::HAIR; f >= bobblekin::MOUTH; --f) {
      const auto feature = static_cast<bobblekin::Feature>(f);
      for (const Pixel& p : feature_pixels(face, feature))
        if (taken.insert(p).second) visible[f].insert(p);
      // The solid hair covers the whole of each tile, set pixels or not.
      if (feature == bobblekin::HAIR)
        for (const auto& [tx, ty] : hair_layout(face.hair_variant))
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) taken.insert({tx + x, ty + y});
    }
    // True for full_face(5) as well as for the covered face. It makes sure the overlap really
    // occurs, or the check of hidden pixels would prove nothing.
    if (face.nose_image == block) {
      ASSERT_LT(visible[bobblekin::EYES].size(), feature_pixels(face, bobblekin::EYES).size()) << "the block covers eye pixels";
    }

    const Screen before = draw(face);
    for (int f = bobblekin::MOUTH; f <= bobblekin::HAIR; ++f) {
      bobblekin::FaceState changed = face;
      changed.feature_colour[f] = bobblekin::next_colour(face.feature_colour[f]);
      const Screen after = draw(changed);
      std::set<Pixel> differing;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          if (test::pixel_of(before, x, y) != test::pixel_of(after, x, y)) differing.insert({x, y});
      // Set equality works both ways: a visible pixel that kept its colour fails, and so does a
      // hidden pixel or another feature's pixel that changed.
      EXPECT_EQ(differing, visible[f]) << "face " << i << " feature " << f;
      // The low two bits of a colour pattern are its pixel value, so 0xAA & 3 gives 2.
      for (const auto& [x, y] : visible[f])
        ASSERT_EQ(test::pixel_of(after, x, y), changed.feature_colour[f] & 3) << i << "/" << f << " at " << x << "," << y;
    }
  }
}

TEST(Face, DrawingTwiceGivesTheSameScreenAsDrawingOnce) {
  test::ProgramFixture fixture;
  std::vector<bobblekin::FaceState> faces = {start_up_face()};
  for (int k = 0; k < 6; ++k) faces.push_back(full_face(k));
  bobblekin::FaceState mixed = full_face(3);
  mixed.eye_image = bobblekin::image_ref(ImageSet::Eye, 0);
  mixed.nose_image = bobblekin::image_ref(ImageSet::Nose, 4);
  mixed.feature_colour = {0x55, 0xFF, 0xAA, 0xAA, 0xFF};
  faces.push_back(mixed);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const Screen once = draw(faces[i]);
    // Draws on top of the first drawing with no clear between, using the face that draw() left in
    // the data area. Any step that combined with the old screen contents instead of replacing them
    // could show as a difference.
    bobblekin::draw_face();
    for (std::size_t b = 0; b < once.size(); ++b)
      ASSERT_EQ(bobblekin::video_read(static_cast<bobblekin::ScreenOffset>(b)), once[b]) << "face " << i << " byte " << b;
  }
}

TEST(Face, DrawsOverTheScreenWithoutClearingIt) {
  test::ProgramFixture fixture;
  // Bytes outside every box and the outline keep what they held.
  bobblekin::data().face = full_face(0);
  bobblekin::clear_screen();
  // Written after the clear, which would wipe it, and without draw(), which clears too. Byte 10
  // covers pixels 40 to 43, well left of the hair's first column, 180. 0x1B holds the pixel values
  // 0, 1, 2 and 3, so blanking or recolouring the byte would be noticed.
  for (int y : {0, 50, 150, 199}) bobblekin::video_write(static_cast<bobblekin::ScreenOffset>(bobblekin::line_offset(y) + 10), 0x1B);
  bobblekin::draw_face();
  for (int y : {0, 50, 150, 199})
    EXPECT_EQ(bobblekin::video_read(static_cast<bobblekin::ScreenOffset>(bobblekin::line_offset(y) + 10)), 0x1B) << y;
}

}  // namespace
