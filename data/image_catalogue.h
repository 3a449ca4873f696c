#pragma once
#include <array>
#include <cstdint>

namespace bobblekin {

// The sixteen sets of face-part pictures, in the order they lie in the bank.
enum class ImageSet : std::uint8_t {
  Tear, MouthIcon, Mouth, Smile, Frown, Tongue, EyesIcon, Eye, Wink,
  EarsIcon, Ear, Wiggle, NoseIcon, Nose, HairIcon, HairTile
};
inline constexpr int IMAGE_SET_COUNT = 16;

struct ImageSetInfo {
  std::uint8_t images;         // variants in the set
  std::uint8_t rows;
  std::uint8_t bytes_per_row;  // in the bank, four pixels a byte
  std::uint16_t bank_offset;
  std::uint16_t source_offset;  // in the 1-bit source, eight pixels a byte

  constexpr std::uint16_t bytes_per_image() const { return static_cast<std::uint16_t>(rows * bytes_per_row); }
  constexpr int width() const { return 4 * bytes_per_row; }
};

// Laid out back to back: each set's offsets follow from the sizes before it.
constexpr std::array<ImageSetInfo, IMAGE_SET_COUNT> make_catalogue() {
  constexpr std::uint8_t shape[IMAGE_SET_COUNT][3] = {
      {1, 6, 2},  {1, 8, 4},  {6, 16, 12}, {6, 16, 12}, {6, 16, 12}, {6, 12, 4}, {1, 8, 4}, {6, 16, 6},
      {6, 16, 6}, {1, 8, 4},  {6, 24, 4},  {6, 24, 4},  {1, 8, 4},   {6, 30, 8}, {1, 8, 4}, {6, 8, 4}};
  std::array<ImageSetInfo, IMAGE_SET_COUNT> sets{};
  std::uint16_t bank = 0;
  for (int i = 0; i < IMAGE_SET_COUNT; ++i) {
    sets[i] = {shape[i][0], shape[i][1], shape[i][2], bank, static_cast<std::uint16_t>(bank / 2)};
    bank = static_cast<std::uint16_t>(bank + sets[i].images * sets[i].bytes_per_image());
  }
  return sets;
}

inline constexpr std::array<ImageSetInfo, IMAGE_SET_COUNT> IMAGE_CATALOGUE = make_catalogue();
inline constexpr std::uint16_t IMAGE_BANK_SIZE = 7852;
inline constexpr std::uint16_t IMAGE_SOURCE_SIZE = 3926;

constexpr const ImageSetInfo& image_set(ImageSet set) { return IMAGE_CATALOGUE[static_cast<int>(set)]; }

static_assert(image_set(ImageSet::HairTile).bank_offset + 6 * 32 == IMAGE_BANK_SIZE);
static_assert(image_set(ImageSet::Nose).bank_offset == 6188 && image_set(ImageSet::Nose).source_offset == 3094);
static_assert(image_set(ImageSet::Smile).bank_offset - image_set(ImageSet::Mouth).bank_offset == 1152);

}  // namespace bobblekin
