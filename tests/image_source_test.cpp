// The built-in picture block: the pictures given as exact rows, and the
// rules the drawn ones must keep so that the expressions animate correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/image_catalogue.h"
#include "data/image_source.h"

namespace bobblekin {
namespace {

// One picture of the block, read back from its bytes.
struct Picture {
  ImageSet set;
  int variant;

  const ImageSetInfo& info() const { return image_set(set); }
  int width() const { return info().width(); }
  int rows() const { return info().rows; }
  int bytes_per_row() const { return width() / 8; }
  std::size_t start() const {
    return info().source_offset + static_cast<std::size_t>(variant * rows() * bytes_per_row());
  }
  std::vector<std::uint8_t> bytes() const {
    const auto first = IMAGE_SOURCE.begin() + static_cast<std::ptrdiff_t>(start());
    return {first, first + rows() * bytes_per_row()};
  }
  bool pixel(int x, int y) const {
    return (IMAGE_SOURCE[start() + static_cast<std::size_t>(y * bytes_per_row() + x / 8)] & (0x80u >> (x % 8))) != 0;
  }
  int count() const {
    int n = 0;
    for (int y = 0; y < rows(); ++y)
      for (int x = 0; x < width(); ++x) n += pixel(x, y) ? 1 : 0;
    return n;
  }
  // Set pixels this picture shares with another of the same size.
  int common(const Picture& other) const {
    int n = 0;
    for (int y = 0; y < rows(); ++y)
      for (int x = 0; x < width(); ++x) n += pixel(x, y) && other.pixel(x, y) ? 1 : 0;
    return n;
  }
  std::string name() const { return std::to_string(static_cast<int>(set)) + "/" + std::to_string(variant); }
};

struct Bounds {
  int left = 1000, right = -1, top = 1000, bottom = -1;
};

Bounds bounds(const Picture& p) {
  Bounds b;
  for (int y = 0; y < p.rows(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.pixel(x, y)) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Mean line of the set pixels in the outer quarter at each side of a mouth.
double mean_row_of_corners(const Picture& p) {
  const int quarter = p.width() / 4;
  int sum = 0, n = 0;
  for (int y = 0; y < p.rows(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if ((x < quarter || x >= p.width() - quarter) && p.pixel(x, y)) {
        sum += y;
        ++n;
      }
  return n == 0 ? 0.0 : static_cast<double>(sum) / n;
}

// Rows written as in the picture table: one byte for an 8-pixel row, two
// (the left one first) for a 16-pixel row.
std::vector<std::uint8_t> row_bytes(const std::vector<std::uint16_t>& rows, int width) {
  std::vector<std::uint8_t> out;
  for (std::uint16_t r : rows) {
    if (width == 16) out.push_back(static_cast<std::uint8_t>(r >> 8));
    out.push_back(static_cast<std::uint8_t>(r & 0xFF));
  }
  return out;
}

constexpr std::uint16_t KNOTS[8] = {0xBC3D, 0x1E77, 0xBBD7, 0xF5FD, 0xFFFF, 0xBFDB, 0x767F, 0xFC3D};
constexpr std::uint16_t ZIGZAG[8] = {0xC1C1, 0x6363, 0x3636, 0x1C1C, 0xC1C1, 0x6363, 0x3636, 0x1C1C};
constexpr std::uint16_t CURLS[8] = {0xE338, 0x1E67, 0xDA8C, 0x63F0, 0x668C, 0xCC66, 0xE63F, 0x6363};

std::vector<std::uint16_t> rows_of(const std::uint16_t (&rows)[8]) { return {rows, rows + 8}; }

TEST(ImageSource, FillsExactlyTheBlock) {
  EXPECT_EQ(IMAGE_SOURCE.size(), 3926u);
  const ImageSetInfo& last = image_set(ImageSet::HairTile);
  EXPECT_EQ(last.source_offset + last.images * last.bytes_per_image() / 2, IMAGE_SOURCE.size());
}

TEST(ImageSource, GivenPicturesMatchTheirRowsByteForByte) {
  struct Exact {
    ImageSet set;
    int variant;
    std::vector<std::uint16_t> rows;
  };
  const std::vector<Exact> cases = {
      {ImageSet::Tear, 0, {0x18, 0x24, 0x42, 0x42, 0x42, 0x3C}},
      {ImageSet::MouthIcon, 0, {0x0660, 0x0DB0, 0x300C, 0xC003, 0x300C, 0x0DB0, 0x0660, 0x0000}},
      {ImageSet::EyesIcon, 0, {0x07E0, 0x1818, 0x6006, 0xC003, 0x6006, 0x1818, 0x07E0, 0x0000}},
      {ImageSet::EarsIcon, 0, {0x03E0, 0x0C30, 0x19D8, 0x0368, 0x00D8, 0x00D8, 0x01B0, 0x00C0}},
      {ImageSet::NoseIcon, 0, {0x0600, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0030, 0x07C0}},
      {ImageSet::HairIcon, 0, rows_of(ZIGZAG)},
      {ImageSet::HairTile, 0, rows_of(KNOTS)},
      {ImageSet::HairTile, 1, rows_of(KNOTS)},
      {ImageSet::HairTile, 2, rows_of(ZIGZAG)},
      {ImageSet::HairTile, 3, rows_of(ZIGZAG)},
      {ImageSet::HairTile, 4, rows_of(CURLS)},
      {ImageSet::HairTile, 5, rows_of(CURLS)},
  };
  for (const Exact& c : cases) {
    const Picture p{c.set, c.variant};
    SCOPED_TRACE(p.name());
    EXPECT_EQ(p.bytes(), row_bytes(c.rows, p.width()));
  }
}

TEST(ImageSource, EachTongueIsTheOneShapeAtItsPlace) {
  constexpr std::uint16_t shape[6] = {0xEE00, 0x7700, 0x3B80, 0x1DC0, 0x0FC0, 0x07C0};
  constexpr int top[6] = {1, 6, 0, 2, 3, 4};
  constexpr int left[6] = {1, 1, 1, 2, 4, 0};
  for (int k = 0; k < 6; ++k) {
    std::vector<std::uint16_t> rows(12, 0);
    for (int r = 0; r < 6; ++r) rows[static_cast<std::size_t>(top[k] + r)] = static_cast<std::uint16_t>(shape[r] >> left[k]);
    const Picture p{ImageSet::Tongue, k};
    SCOPED_TRACE(p.name());
    EXPECT_EQ(p.bytes(), row_bytes(rows, 16));
  }
}

TEST(ImageSource, EachWinkIsItsEyeWithTheIrisTakenOut) {
  for (int k = 0; k < 6; ++k) {
    const Picture eye{ImageSet::Eye, k}, wink{ImageSet::Wink, k};
    SCOPED_TRACE(wink.name());
    const std::vector<std::uint8_t> e = eye.bytes(), w = wink.bytes();
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i] & ~e[i], 0) << "byte " << i << " adds pixels";
    // An iris is a solid patch, not a stray pixel or two; the lids and brow stay.
    EXPECT_GE(eye.count() - wink.count(), 12);
    EXPECT_GE(wink.count(), eye.count() / 3);
  }
}

TEST(ImageSource, SmilesAndFrownsBendTheCornersOfTheirMouth) {
  for (int k = 0; k < 6; ++k) {
    const Picture mouth{ImageSet::Mouth, k}, smile{ImageSet::Smile, k}, frown{ImageSet::Frown, k};
    SCOPED_TRACE("mouth " + std::to_string(k));
    for (const Picture& p : {smile, frown}) {
      EXPECT_NE(p.bytes(), mouth.bytes()) << p.name();
      EXPECT_GE(2 * p.common(mouth), mouth.count()) << p.name() << " keeps less than half of its mouth";
      EXPECT_LE(std::abs(p.count() - mouth.count()), mouth.count() / 5) << p.name();
    }
    // Up is a smaller row number.
    EXPECT_LT(mean_row_of_corners(smile), mean_row_of_corners(mouth) - 0.5);
    EXPECT_GT(mean_row_of_corners(frown), mean_row_of_corners(mouth) + 0.5);
  }
}

TEST(ImageSource, HairTilesComeInIdenticalPairsOfThreeTextures) {
  const auto tile = [](int k) { return Picture{ImageSet::HairTile, k}.bytes(); };
  EXPECT_EQ(tile(0), tile(1));
  EXPECT_EQ(tile(2), tile(3));
  EXPECT_EQ(tile(4), tile(5));
  EXPECT_NE(tile(0), tile(2));
  EXPECT_NE(tile(2), tile(4));
  EXPECT_NE(tile(0), tile(4));
  EXPECT_EQ((Picture{ImageSet::HairIcon, 0}.bytes()), tile(2));
}

TEST(ImageSource, VariantsOfADrawnSetAreAllDifferent) {
  for (ImageSet set : {ImageSet::Mouth, ImageSet::Smile, ImageSet::Frown, ImageSet::Tongue, ImageSet::Eye,
                       ImageSet::Wink, ImageSet::Ear, ImageSet::Wiggle, ImageSet::Nose}) {
    for (int a = 0; a < 6; ++a)
      for (int b = a + 1; b < 6; ++b) {
        const Picture pa{set, a}, pb{set, b};
        EXPECT_NE(pa.bytes(), pb.bytes()) << pa.name() << " and " << pb.name();
      }
  }
}

TEST(ImageSource, MouthsAndNosesAreCentred) {
  for (ImageSet set : {ImageSet::Mouth, ImageSet::Smile, ImageSet::Frown, ImageSet::Nose}) {
    for (int k = 0; k < 6; ++k) {
      const Picture p{set, k};
      const Bounds b = bounds(p);
      ASSERT_GE(b.right, 0) << p.name() << " is blank";
      // The middle of the box lies between its two middle columns.
      EXPECT_LE(std::abs(b.left + b.right - (p.width() - 1)), 1) << p.name();
    }
  }
  for (int k = 0; k < 6; ++k) {
    const Picture mouth{ImageSet::Mouth, k};
    const Bounds b = bounds(mouth);
    EXPECT_LE(std::abs(b.top + b.bottom - (mouth.rows() - 1)), 2) << mouth.name();
  }
}

TEST(ImageSource, EarsMeetTheHeadAndWigglesTurnTowardIt) {
  for (int k = 0; k < 6; ++k) {
    const Picture ear{ImageSet::Ear, k}, wiggle{ImageSet::Wiggle, k};
    SCOPED_TRACE(ear.name());
    const Bounds e = bounds(ear), w = bounds(wiggle);
    // The head's side is the column just right of the box.
    EXPECT_EQ(e.right, ear.width() - 1);
    EXPECT_EQ(w.right, wiggle.width() - 1);
    EXPECT_GT(w.left, e.left) << "a wiggle is narrower than its ear";
    EXPECT_GE(2 * wiggle.count(), ear.count()) << "a wiggle is the same ear, not a sliver of it";
  }
}

TEST(ImageSource, EveryPictureHasSomethingDrawn) {
  for (int s = 0; s < IMAGE_SET_COUNT; ++s) {
    const ImageSet set = static_cast<ImageSet>(s);
    for (int k = 0; k < image_set(set).images; ++k) {
      const Picture p{set, k};
      EXPECT_GT(p.count(), 0) << p.name();
    }
  }
}

// The ball nose is wide enough to reach into the right eye box, where a wink
// redraws the whole box; the fifth eye leaves those pixels clear, so they are
// lost after a wink until the face is drawn again.
TEST(ImageSource, BallNoseReachesIntoTheRightEyeBox) {
  const Picture nose{ImageSet::Nose, 4}, eye{ImageSet::Eye, 4};
  // Screen x 252 is nose column 24 and, mirrored, eye column 23; lines 100
  // and 101 are rows 14 and 15 of both boxes.
  for (int row : {14, 15}) {
    EXPECT_TRUE(nose.pixel(24, row)) << "row " << row;
    EXPECT_FALSE(eye.pixel(23, row)) << "row " << row;
  }
}

}  // namespace
}  // namespace bobblekin
