// The screen model and the blit engine: the scan-line step across the two
// banks, the bit mirror, the four plot operations and the rectangle walkers,
// and the clears.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "data/image_catalogue.h"
#include "render/blit.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "tests/harness.h"

namespace {

using bobblekin::DataArea;
using bobblekin::ImageRef;
using bobblekin::ImageSet;
using bobblekin::PlotOp;
using bobblekin::ScreenOffset;

// Bytes of the data area that nothing uses while no music is installed: a
// place for hand-made source images.
constexpr ImageRef SCRATCH = offsetof(DataArea, saved_vectors);

// The bytes go in from the start of saved_vectors, so a cursor set to SCRATCH reads bytes[0]
// first. Nothing here checks the length: a caller must keep its list within that field, and the
// longest list in these tests is 12 bytes.
void put_source(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bobblekin::data().saved_vectors[i] = bytes[i];
}

// Line y's first byte, from the adapter's layout.
std::uint16_t line_start(int y) { return static_cast<std::uint16_t>(0x2000 * (y % 2) + 80 * (y / 2)); }

// This covers 0x4000 bytes, both banks in full, so it also sets the 192 bytes at the end of each
// bank that lie past its 100 lines of 80.
void fill_video(std::uint8_t value) {
  for (std::uint32_t i = 0; i < 0x4000; ++i) bobblekin::video_write(static_cast<ScreenOffset>(i), value);
}

// Every offset whose byte differs between two buffers.
std::set<std::uint16_t> changed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  std::set<std::uint16_t> r;
  // Both buffers must have the same length, as the index runs to the size of the first. A byte
  // rewritten with the value it already had is not reported, so callers fill the screen with
  // something the drawing will differ from.
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) r.insert(static_cast<std::uint16_t>(i));
  return r;
}

TEST(NextScanLine, StepsToTheSameColumnOneLineLower) {
  struct Case { std::uint16_t from, to; };
  // From the even bank the step adds 0x2000; from the odd bank it takes that off again and adds
  // one line of 80, so 0x339C goes to 0x339C - 0x2000 + 0x50 = 0x13EC. The last two cases start
  // just past the end of a line, where a walker stands after drawing up to the right edge.
  for (const Case c : {Case{0x0000, 0x2000}, Case{0x2000, 0x0050}, Case{0x1F3F, 0x3F3F}, Case{0x3EEF, 0x1F3F},
                       Case{0x339C, 0x13EC}, Case{0x13EC, 0x33EC}, Case{0x1F40, 0x3F40}, Case{0x3EF0, 0x1F40}})
    EXPECT_EQ(bobblekin::next_scan_line(c.from), c.to) << std::hex << c.from;
  // Every byte of lines 0 to 198 and the offset one past each line's end.
  for (int y = 0; y < 199; ++y)
    for (int column = 0; column <= 80; ++column)
      ASSERT_EQ(bobblekin::next_scan_line(static_cast<ScreenOffset>(line_start(y) + column)), line_start(y + 1) + column)
          << "line " << y << " column " << column;
  // Line 199 has no line below: its bytes move into the even bank's hidden tail.
  for (int column = 0; column < 80; ++column)
    EXPECT_EQ(bobblekin::next_scan_line(static_cast<ScreenOffset>(line_start(199) + column)), 0x1F40 + column);
}

TEST(ReverseBits, MirrorsTheByte) {
  struct Case { std::uint8_t in, out; };
  // The mirror works on bits, not on two-bit pixels, so pixel values 1 and 2 trade places: 0x1B
  // holds pixels 0, 1, 2, 3 and becomes 0xD8, which holds 3, 1, 2, 0. Pixels of 0 or 3 keep their
  // value.
  for (const Case c : {Case{0x03, 0xC0}, Case{0x0F, 0xF0}, Case{0x3C, 0x3C}, Case{0x01, 0x80}, Case{0xC3, 0xC3}, Case{0x1B, 0xD8}})
    EXPECT_EQ(bobblekin::reverse_bits(c.in), c.out) << std::hex << int(c.in);
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t r = bobblekin::reverse_bits(static_cast<std::uint8_t>(b));
    for (int i = 0; i < 8; ++i) ASSERT_EQ((r >> i) & 1, (b >> (7 - i)) & 1) << b;
  }
}

TEST(PlotOps, CombineOneSourceByteIntoOneScreenByte) {
  struct Case {
    const char* name;
    PlotOp op;
    std::uint8_t screen, source, colour, result;
  };
  // Overlay keeps the screen where the source has no bits: 0xFF with source 0x3C and colour 0x55
  // gives (0xFF & 0xC3) | (0x3C & 0x55) = 0xD7. Solid ignores the screen and stores source &
  // colour. The mirrored forms turn the source before the colour is applied: 0x03 becomes 0xC0,
  // and with 0xAA that gives 0x80; turning it afterwards would give 0x40.
  const Case cases[] = {
      {"overlay", bobblekin::plot_overlay, 0xFF, 0x3C, 0x55, 0xD7},
      {"overlay erase", bobblekin::plot_overlay, 0xFF, 0xF0, 0x00, 0x0F},
      {"overlay on clear", bobblekin::plot_overlay, 0x00, 0x3C, 0xFF, 0x3C},
      {"overlay empty source", bobblekin::plot_overlay, 0x1B, 0x00, 0xFF, 0x1B},
      {"overlay mirrored", bobblekin::plot_overlay_mirrored, 0xFF, 0x3C, 0x55, 0xD7},
      {"overlay mirrored erase", bobblekin::plot_overlay_mirrored, 0xFF, 0x0F, 0x00, 0x0F},
      {"overlay mirrored colour", bobblekin::plot_overlay_mirrored, 0x00, 0x03, 0xAA, 0x80},
      {"solid over clear", bobblekin::plot_solid, 0x00, 0x3C, 0xAA, 0x28},
      {"solid over set", bobblekin::plot_solid, 0xFF, 0x3C, 0xAA, 0x28},
      {"solid over mixed", bobblekin::plot_solid, 0x5A, 0x3C, 0xAA, 0x28},
      {"solid colour 0", bobblekin::plot_solid, 0xFF, 0x3C, 0x00, 0x00},
      {"solid mirrored", bobblekin::plot_solid_mirrored, 0xFF, 0x03, 0xFF, 0xC0},
      {"solid mirrored colour", bobblekin::plot_solid_mirrored, 0x77, 0x0F, 0x55, 0x50},
      {"solid mirrored colour 0", bobblekin::plot_solid_mirrored, 0xFF, 0xFF, 0x00, 0x00},
  };
  test::ProgramFixture fixture;
  constexpr ScreenOffset AT = 0x1234;
  for (const Case& c : cases) {
    // None of the expected results is 0x99, so a result also written to a neighbouring byte would
    // show up in the comparison below.
    fill_video(0x99);
    bobblekin::video_write(AT, c.screen);
    // The second byte is a decoy: an operation that read one byte too far would combine 0xEE
    // instead of the intended source.
    put_source({c.source, 0xEE});
    const auto before = fixture.video();
    ImageRef cursor = SCRATCH;
    c.op(cursor, c.colour, AT);
    EXPECT_EQ(bobblekin::video_read(AT), c.result) << c.name;
    EXPECT_EQ(cursor, SCRATCH + 1) << c.name;
    auto after = fixture.video();
    // Putting the old value back at AT lets one comparison of the whole buffer prove that no other
    // byte moved.
    after[AT] = before[AT];
    EXPECT_EQ(after, before) << c.name << ": only the one byte changes";
  }
}

// The arguments of walk are the cursor, the top left screen offset, the rows, the bytes per row,
// the operation and the colour. The cursor is passed by reference because the walkers differ in
// whether they move it.
struct Walker {
  const char* name;
  void (*walk)(ImageRef&, ScreenOffset, int, int, PlotOp, std::uint8_t);
};
// The tests below pick walkers by index, so the order matters: 0 advances the cursor, 1 leaves it
// alone and 2 mirrors.
const Walker WALKERS[] = {
    {"blit_rect", bobblekin::blit_rect},
    {"blit_rect_keep", bobblekin::blit_rect_keep},
    {"blit_rect_mirrored", bobblekin::blit_rect_mirrored},
};

TEST(BlitRect, NullCursorDrawsNothing) {
  test::ProgramFixture fixture;
  fill_video(0x6C);
  const auto before = fixture.video();
  for (const Walker& w : WALKERS)
    for (PlotOp op : {bobblekin::plot_overlay, bobblekin::plot_overlay_mirrored, bobblekin::plot_solid,
                      bobblekin::plot_solid_mirrored}) {
      // The cursor has to stay at NO_IMAGE as well: if it were advanced by the 192 bytes of the
      // rectangle, a later call would take it for a real image.
      ImageRef cursor = bobblekin::NO_IMAGE;
      w.walk(cursor, 0x0A03, 16, 12, op, 0x00);
      EXPECT_EQ(cursor, bobblekin::NO_IMAGE) << w.name;
    }
  EXPECT_EQ(fixture.video(), before);
}

TEST(BlitRect, WalksTheImageRowByRowAndLeavesTheCursorAfterIt) {
  // A mouth: 16 rows of 12 bytes, drawn solid in colour 3 so that the screen
  // shows its bytes as they are, at a rectangle starting on an odd line.
  test::ProgramFixture fixture;
  const ImageRef mouth = bobblekin::image_ref(ImageSet::Mouth, 2);
  const int top = 101, column = 30;
  const auto at = static_cast<ScreenOffset>(line_start(top) + column);
  for (const Walker& w : {WALKERS[0], WALKERS[1]}) {
    bobblekin::clear_screen();
    // The cursor is set afresh for each walker, since blit_rect leaves it behind the image.
    ImageRef cursor = mouth;
    w.walk(cursor, at, 16, 12, bobblekin::plot_solid, 0xFF);
    const auto video = fixture.video();
    std::set<std::uint16_t> rectangle;
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 12; ++b) {
        // Row 0 starts at 0x2FBE in the odd bank and row 1 at 0x100E in the even one, while the
        // source simply runs on by 12 bytes a row.
        const auto offset = static_cast<std::uint16_t>(line_start(top + r) + column + b);
        rectangle.insert(offset);
        ASSERT_EQ(video[offset], bobblekin::data_byte(static_cast<std::uint16_t>(mouth + 12 * r + b)))
            << w.name << " row " << r << " byte " << b;
      }
    for (std::size_t i = 0; i < video.size(); ++i)
      if (!rectangle.count(static_cast<std::uint16_t>(i))) {
        ASSERT_EQ(video[i], 0) << w.name << " wrote outside, at " << i;
      }
    if (w.walk == bobblekin::blit_rect) {
      EXPECT_EQ(cursor, mouth + 192);
      // Images of a set lie back to back, so a cursor left by one draw is ready for the next
      // image.
      EXPECT_EQ(cursor, bobblekin::image_ref(ImageSet::Mouth, 3)) << "the next image of the set";
    } else {
      EXPECT_EQ(cursor, mouth);
    }
  }
  // The mirrored walker consumes the image too.
  ImageRef cursor = mouth;
  bobblekin::blit_rect_mirrored(cursor, at, 16, 12, bobblekin::plot_solid_mirrored, 0xFF);
  EXPECT_EQ(cursor, mouth + 192);
}

TEST(BlitRect, RectangleFromAnOddLineAlternatesBanksFromItsFirstRow) {
  test::ProgramFixture fixture;
  put_source({0xFF, 0xFF, 0xFF});
  for (const Walker& w : WALKERS) {
    bobblekin::clear_screen();
    const auto before = fixture.video();
    ImageRef cursor = SCRATCH;
    // The operation has to match the walker: the walker reverses the order of bytes in a row, and
    // the operation reverses the bits within each byte.
    const PlotOp op = w.walk == bobblekin::blit_rect_mirrored ? bobblekin::plot_solid_mirrored : bobblekin::plot_solid;
    w.walk(cursor, 0x339C, 3, 1, op, 0xFF);
    EXPECT_EQ(changed(before, fixture.video()), (std::set<std::uint16_t>{0x339C, 0x13EC, 0x33EC})) << w.name;
  }
}

TEST(BlitRect, MirroredWalkerFlipsTheImageInTheSameRectangle) {
  test::ProgramFixture fixture;
  // One set pixel at the far left of a two-byte row, at byte columns 10 and 11.
  put_source({0xC0, 0x00});
  // A byte holds four pixels, so byte column 10 starts at x = 40. Mirrored, the first source byte
  // lands in column 11 as 0x03, whose set pixel is the last one: 11 * 4 + 3 = 47.
  struct Case { const Walker& walker; PlotOp op; int lit_x; };
  for (const Case& c : {Case{WALKERS[2], bobblekin::plot_overlay_mirrored, 47}, Case{WALKERS[0], bobblekin::plot_overlay, 40}}) {
    bobblekin::clear_screen();
    ImageRef cursor = SCRATCH;
    c.walker.walk(cursor, static_cast<ScreenOffset>(line_start(50) + 10), 1, 2, c.op, 0xFF);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(fixture.pixel(x, y), (y == 50 && x == c.lit_x) ? 3 : 0) << c.walker.name << " at " << x << "," << y;
  }

  // A whole eye, straight at one place and mirrored at another: each is the
  // other's left-to-right reflection, row for row.
  const ImageRef eye = bobblekin::image_ref(ImageSet::Eye, 4);
  bobblekin::clear_screen();
  // Two cursors are needed because both walkers advance theirs.
  ImageRef straight = eye, mirrored = eye;
  bobblekin::blit_rect(straight, static_cast<ScreenOffset>(line_start(41) + 20), 16, 6, bobblekin::plot_solid, 0xFF);
  bobblekin::blit_rect_mirrored(mirrored, static_cast<ScreenOffset>(line_start(41) + 40), 16, 6,
                                bobblekin::plot_solid_mirrored, 0xFF);
  int lit = 0;
  for (int dy = 0; dy < 16; ++dy)
    for (int dx = 0; dx < 24; ++dx) {
      lit += fixture.pixel(80 + dx, 41 + dy) != 0;
      // The copies start at x = 80 and x = 160 and are 24 pixels wide, so dx = 0 is compared with
      // x = 183. Equality also needs the eye to hold just pixel values 0 and 3, as the bit mirror
      // would swap 1 and 2.
      ASSERT_EQ(fixture.pixel(80 + dx, 41 + dy), fixture.pixel(160 + 23 - dx, 41 + dy)) << dx << "," << dy;
    }
  // Two blank areas would also match, so some pixel must be lit.
  EXPECT_GT(lit, 0);
}

TEST(BlitRect, MirroredWalkerAtTheRightEdgeOfTheLastLines) {
  // Rows 197 to 199 at byte columns 76 to 79: each row steps from one past
  // its end, across both banks.
  test::ProgramFixture fixture;
  std::vector<std::uint8_t> source;
  // The values run from 0x1D to 0xC0, all different and none zero, so a misplaced byte is noticed
  // and each drawn byte counts as a change from the cleared screen.
  for (int i = 0; i < 12; ++i) source.push_back(static_cast<std::uint8_t>(0x11 * (i + 1) ^ 0x0C));
  put_source(source);
  bobblekin::clear_screen();
  const auto before = fixture.video();
  ImageRef cursor = SCRATCH;
  bobblekin::blit_rect_mirrored(cursor, static_cast<ScreenOffset>(line_start(197) + 76), 3, 4, bobblekin::plot_solid_mirrored,
                                0xFF);
  const auto after = fixture.video();
  std::set<std::uint16_t> expected_changes;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      const auto offset = static_cast<std::uint16_t>(line_start(197 + r) + 79 - j);
      EXPECT_EQ(after[offset], bobblekin::reverse_bits(source[static_cast<std::size_t>(4 * r + j)])) << r << "," << j;
      expected_changes.insert(offset);
    }
  EXPECT_EQ(changed(before, after), expected_changes);
  EXPECT_EQ(cursor, SCRATCH + 12);
}

TEST(BlitRect, KeepDrawsTheSameImageAtSeveralPlaces) {
  test::ProgramFixture fixture;
  const ImageRef tile = bobblekin::image_ref(ImageSet::HairTile, 1);
  bobblekin::clear_screen();
  ImageRef cursor = tile;
  // Four bytes are 16 pixels, so the three copies stand side by side at x = 0, 16 and 32. Overlay
  // lets the background through, so they can match only because the screen was cleared first.
  for (int column : {0, 4, 8}) bobblekin::blit_rect_keep(cursor, static_cast<ScreenOffset>(line_start(20) + column), 8, 4,
                                                        bobblekin::plot_overlay, 0xAA);
  EXPECT_EQ(cursor, tile);
  const auto video = fixture.video();
  int lit = 0;
  for (int y = 20; y < 28; ++y)
    for (int x = 0; x < 16; ++x) {
      lit += test::pixel_of(video, x, y) != 0;
      ASSERT_EQ(test::pixel_of(video, x, y), test::pixel_of(video, x + 16, y));
      ASSERT_EQ(test::pixel_of(video, x, y), test::pixel_of(video, x + 32, y));
    }
  EXPECT_GT(lit, 0);
}

TEST(Clears, ClearScreenZeroesAllSixteenKilobytes) {
  test::ProgramFixture fixture;
  fill_video(0xA5);
  bobblekin::clear_screen();
  const auto video = fixture.video();
  ASSERT_EQ(video.size(), 0x4000u);
  for (std::size_t i = 0; i < video.size(); ++i) ASSERT_EQ(video[i], 0) << "offset " << i;
}

TEST(Clears, ClearRectZeroesExactlyItsRectangle) {
  test::ProgramFixture fixture;
  // With all bits set beforehand, each byte that is cleared shows up as changed.
  fill_video(0xFF);
  const auto before = fixture.video();
  bobblekin::clear_rect(0x339C, 3, 5);  // lines 125 to 127, byte columns 60 to 64
  std::set<std::uint16_t> rectangle;
  for (int y = 125; y < 128; ++y)
    for (int column = 60; column < 65; ++column) rectangle.insert(static_cast<std::uint16_t>(line_start(y) + column));
  const auto after = fixture.video();
  EXPECT_EQ(changed(before, after), rectangle);
  // The set comparison proves where bytes changed but not to what, so the zeros are checked
  // separately.
  for (std::uint16_t offset : rectangle) EXPECT_EQ(after[offset], 0);
}

}  // namespace
