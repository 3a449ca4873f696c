// The image bank: the 1-bit pictures widened to 2-bit pixels, and the fixed
// layout the other screens find their images and frames by.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/image_source.h"
#include "render/blit.h"
#include "render/image_bank.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "tests/harness.h"

namespace {

using bobblekin::ImageSet;

// Puts bytes into the program image's picture block, where expand_images reads.
void set_source(test::ProgramFixture& fixture, std::uint16_t index, std::uint8_t value) {
  // The index is an int once added to the picture block's start, so the sum is cast back to the
  // 16-bit offset that write8 is given. An index counts from the start of the block, so 0 is the
  // first picture byte.
  fixture.machine().memory().write8(bobblekin::PROGRAM_SEGMENT,
                                    static_cast<std::uint16_t>(bobblekin::IMAGE_PICTURES + index), value);
}

// Pixel j (0..7, from the left) of the two bank bytes made from source byte i.
int bank_pixel(const std::uint8_t* bank, std::size_t i, int j) {
  // A bank byte holds four pixels with the leftmost in the top two bits. For source byte 3 and
  // pixel 5 this reads bank byte 7 and shifts it right by 4, leaving that pixel in the low two
  // bits.
  const std::uint8_t b = bank[2 * i + static_cast<std::size_t>(j / 4)];
  return (b >> (6 - 2 * (j % 4))) & 3;
}

TEST(ImageBank, EachSourceByteBecomesTwoBytesWithEveryBitDoubled) {
  struct Case {
    std::uint8_t source, first, second;
  };
  // The pairs can be checked by hand: 0xA5 is 1010 0101, its high half doubles to 11001100 (0xCC)
  // and its low half to 00110011 (0x33). The high half goes first in the bank.
  const Case cases[] = {
      {0x18, 0x03, 0xC0}, {0x3C, 0x0F, 0xF0}, {0xA5, 0xCC, 0x33}, {0xFF, 0xFF, 0xFF},
      {0x00, 0x00, 0x00}, {0x80, 0xC0, 0x00}, {0x01, 0x00, 0x03}, {0x5A, 0x33, 0xCC},
  };
  // Each value at the first, a middle and the last place of the block.
  for (std::uint16_t at : {std::uint16_t{0}, std::uint16_t{1963}, std::uint16_t{bobblekin::IMAGE_SOURCE_SIZE - 1}}) {
    for (const Case& c : cases) {
      // The fixture is built anew for each pair of place and value, so the one byte written below
      // is the only change a case makes before expanding.
      test::ProgramFixture fixture;
      set_source(fixture, at, c.source);
      bobblekin::expand_images();
      const auto& bank = bobblekin::data().image_bank;
      EXPECT_EQ(bank[2u * at], c.first) << std::hex << int(c.source) << " at " << std::dec << at;
      EXPECT_EQ(bank[2u * at + 1], c.second) << std::hex << int(c.source) << " at " << std::dec << at;
    }
  }
}

TEST(ImageBank, EveryByteValueExpandsPixelByPixelInOrder) {
  test::ProgramFixture fixture;
  // Since 7 is odd, each full run of 256 indices gives every byte value once. The i / 256 term
  // moves the pattern on by one per run, so bytes 256 apart differ too: index 0 holds 0 and index
  // 256 holds 1. A byte fetched from the wrong place therefore shows up.
  for (std::uint16_t i = 0; i < bobblekin::IMAGE_SOURCE_SIZE; ++i)
    set_source(fixture, i, static_cast<std::uint8_t>(i * 7 + i / 256));
  bobblekin::expand_images();
  const std::uint8_t* bank = bobblekin::data().image_bank.data();
  for (std::uint16_t i = 0; i < bobblekin::IMAGE_SOURCE_SIZE; ++i) {
    // This must stay the same formula as in the filling loop above, as it is the expected value.
    const std::uint8_t source = static_cast<std::uint8_t>(i * 7 + i / 256);
    for (int j = 0; j < 8; ++j)
      ASSERT_EQ(bank_pixel(bank, i, j), (source & (0x80 >> j)) ? 3 : 0) << "source byte " << i << " bit " << j;
  }
}

TEST(ImageBank, FillsExactlyItsBytesAndNothingAroundThem) {
  test::ProgramFixture fixture;
  bobblekin::DataArea& d = bobblekin::data();
  // Doubling bits can only give pixel pairs 00 and 11. Both guard values contain 01 and 10 pairs,
  // so no expanded byte written over them could go unnoticed.
  d.message_block.back() = 0x24;
  d.saved_vectors.front() = 0x5A;
  for (std::uint16_t i = 0; i < bobblekin::IMAGE_SOURCE_SIZE; ++i) set_source(fixture, i, 0xFF);
  // The byte after the picture block in the program image must not be read.
  fixture.machine().memory().write8(bobblekin::PROGRAM_SEGMENT, bobblekin::IMAGE_DATA_END, 0xFF);
  bobblekin::expand_images();
  // The size is written out as a number to pin the layout: the last set in the catalogue starts at
  // 7660 and takes 6 * 8 * 4 = 192 bytes, which ends at 7852.
  for (std::size_t i = 0; i < 7852; ++i) ASSERT_EQ(d.image_bank[i], 0xFF) << i;
  EXPECT_EQ(d.message_block.back(), 0x24);
  EXPECT_EQ(d.saved_vectors.front(), 0x5A);
  EXPECT_EQ(d.image_bank.size(), 7852u);
}

TEST(ImageBank, AfterStartUpHoldsThePicturesWidenedAndOnlyPixelsOfZeroOrThree) {
  // expand_images is not called in this test, so the bank must already be filled once the fixture
  // is built.
  test::ProgramFixture fixture;
  const std::uint8_t* bank = bobblekin::data().image_bank.data();
  // The tear comes first.
  const std::uint8_t tear[12] = {0x03, 0xC0, 0x0C, 0x30, 0x30, 0x0C, 0x30, 0x0C, 0x30, 0x0C, 0x0F, 0xF0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bank[i], tear[i]) << i;
  for (std::size_t i = 0; i < bobblekin::IMAGE_SOURCE.size(); ++i)
    for (int j = 0; j < 8; ++j)
      ASSERT_EQ(bank_pixel(bank, i, j), (bobblekin::IMAGE_SOURCE[i] & (0x80 >> j)) ? 3 : 0) << i << " bit " << j;
  // This pass covers the bank by its own length, independent of the size of IMAGE_SOURCE.
  for (std::size_t i = 0; i < 7852; ++i)
    for (int shift = 0; shift < 8; shift += 2) {
      const int pixel = (bank[i] >> shift) & 3;
      ASSERT_TRUE(pixel == 0 || pixel == 3) << "bank byte " << i;
    }
}

TEST(ImageBank, CatalogueLaysTheSetsBackToBack) {
  // Bank offsets and row widths count widened bytes, so a source offset is half its bank offset.
  // Each set starts where the one before ends: Mouth at 44 plus 6 * 16 * 12 = 1152 gives Smile at
  // 1196.
  struct Entry {
    ImageSet set;
    int images, rows, bytes_per_row, bank_offset, source_offset;
  };
  const Entry table[] = {
      {ImageSet::Tear, 1, 6, 2, 0, 0},           {ImageSet::MouthIcon, 1, 8, 4, 12, 6},
      {ImageSet::Mouth, 6, 16, 12, 44, 22},       {ImageSet::Smile, 6, 16, 12, 1196, 598},
      {ImageSet::Frown, 6, 16, 12, 2348, 1174},   {ImageSet::Tongue, 6, 12, 4, 3500, 1750},
      {ImageSet::EyesIcon, 1, 8, 4, 3788, 1894},  {ImageSet::Eye, 6, 16, 6, 3820, 1910},
      {ImageSet::Wink, 6, 16, 6, 4396, 2198},     {ImageSet::EarsIcon, 1, 8, 4, 4972, 2486},
      {ImageSet::Ear, 6, 24, 4, 5004, 2502},      {ImageSet::Wiggle, 6, 24, 4, 5580, 2790},
      {ImageSet::NoseIcon, 1, 8, 4, 6156, 3078},  {ImageSet::Nose, 6, 30, 8, 6188, 3094},
      {ImageSet::HairIcon, 1, 8, 4, 7628, 3814},  {ImageSet::HairTile, 6, 8, 4, 7660, 3830},
  };
  for (const Entry& e : table) {
    const bobblekin::ImageSetInfo& info = bobblekin::image_set(e.set);
    const int set = static_cast<int>(e.set);
    EXPECT_EQ(info.images, e.images) << set;
    EXPECT_EQ(info.rows, e.rows) << set;
    EXPECT_EQ(info.bytes_per_row, e.bytes_per_row) << set;
    EXPECT_EQ(info.bank_offset, e.bank_offset) << set;
    EXPECT_EQ(info.source_offset, e.source_offset) << set;
    // Variant k lies k images after the set's first.
    for (int k = 0; k < e.images; ++k)
      EXPECT_EQ(bobblekin::image_ref(e.set, k),
                bobblekin::IMAGE_BANK_OFFSET + e.bank_offset + k * e.rows * e.bytes_per_row)
          << set << "/" << k;
  }
  // No image, the tear at bank offset 0 included, has the null reference.
  EXPECT_NE(bobblekin::image_ref(ImageSet::Tear), bobblekin::NO_IMAGE);
}

// The distance is the same for all six variants because the paired sets have equal image sizes.
// Six eyes of 16 * 6 = 96 bytes put Wink 576 bytes after Eye, so adding one constant to a
// reference switches the frame.
TEST(ImageBank, FramesLieAtFixedDistancesFromTheirVariants) {
  struct Distance {
    ImageSet from, to;
    int bytes;
  };
  const Distance distances[] = {
      {ImageSet::Mouth, ImageSet::Smile, 1152},
      {ImageSet::Mouth, ImageSet::Frown, 2304},
      {ImageSet::Eye, ImageSet::Wink, 576},
      {ImageSet::Ear, ImageSet::Wiggle, 576},
  };
  for (const Distance& d : distances)
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(bobblekin::image_ref(d.to, k) - bobblekin::image_ref(d.from, k), d.bytes)
          << static_cast<int>(d.to) << "/" << k;
}

TEST(ImageBank, SixWalksFromTheFirstMouthDrawEachMouthAndEndAtTheFirstSmile) {
  test::ProgramFixture fixture;
  // The comparison at the end expects screen bytes equal to bank bytes, so the mouths are drawn
  // over a cleared screen.
  bobblekin::clear_screen();
  const std::uint16_t first_mouth = bobblekin::IMAGE_BANK_OFFSET + 44;
  bobblekin::ImageRef cursor = first_mouth;
  // Six places 20 lines apart, at byte column 2.
  auto place = [](int k) { return bobblekin::line_offset(20 * k) + 2; };
  // The cursor is deliberately not reset between calls. blit_rect moves it past the 16 * 12 = 192
  // bytes it draws, so each call starts at the next mouth, and six calls go from 44 to 1196.
  for (int k = 0; k < 6; ++k) {
    bobblekin::blit_rect(cursor, static_cast<bobblekin::ScreenOffset>(place(k)), 16, 12, bobblekin::plot_overlay, 0xFF);
    EXPECT_EQ(cursor, first_mouth + 192 * (k + 1)) << k;
  }
  EXPECT_EQ(cursor, bobblekin::IMAGE_BANK_OFFSET + 1196) << "the walks end at the first smile";
  const std::vector<std::uint8_t> video = fixture.video();
  const auto& bank = bobblekin::data().image_bank;
  for (int k = 0; k < 6; ++k)
    for (int row = 0; row < 16; ++row)
      for (int b = 0; b < 12; ++b)
        ASSERT_EQ(video[bobblekin::line_offset(20 * k + row) + 2u + static_cast<unsigned>(b)],
                  bank[44u + 192u * static_cast<unsigned>(k) + 12u * static_cast<unsigned>(row) + static_cast<unsigned>(b)])
            << "mouth " << k << " row " << row << " byte " << b;
}

}  // namespace
