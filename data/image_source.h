#pragma once
// The face-part pictures packed into the 1-bit block that start-up expands
// into the ImageBank. Packing happens at compile time, so the block costs
// nothing at run time and a mis-sized picture fails the build.
#include <array>
#include <cstddef>
#include <cstdint>

#include "data/face_pictures.h"
#include "data/image_catalogue.h"

namespace bobblekin {

namespace image_source_detail {

// A row must be exactly `width` characters, each '#' or '.'.
constexpr bool row_is_valid(const char* row, int width) {
  int length = 0;
  for (; row[length] != '\0'; ++length) {
    if (row[length] != '#' && row[length] != '.') return false;
  }
  return length == width;
}

// Every picture of a set has the catalogue's number of images, rows and
// width, and every row is well formed.
template <std::size_t Images, std::size_t Rows>
constexpr bool pictures_match(const char* const (&pictures)[Images][Rows], ImageSet set) {
  const ImageSetInfo& info = image_set(set);
  if (Images != info.images || Rows != info.rows) return false;
  for (std::size_t k = 0; k < Images; ++k) {
    for (std::size_t r = 0; r < Rows; ++r) {
      if (!row_is_valid(pictures[k][r], info.width())) return false;
    }
  }
  return true;
}

struct PackedSource {
  std::array<std::uint8_t, IMAGE_SOURCE_SIZE> bytes{};
  std::array<std::size_t, IMAGE_SET_COUNT> set_start{};  // where each set's first picture landed
  std::size_t end = 0;                                   // one past the last byte written
};

// Appends one set: rows top first, eight pixels a byte, leftmost pixel in
// the most significant bit. Stops at a row's terminator, so a short row
// leaves clear pixels rather than reading past it (pictures_match reports it).
template <std::size_t Images, std::size_t Rows>
constexpr void append_set(PackedSource& out, ImageSet set, const char* const (&pictures)[Images][Rows]) {
  const int bytes_per_row = image_set(set).width() / 8;
  out.set_start[static_cast<std::size_t>(set)] = out.end;
  for (std::size_t k = 0; k < Images; ++k) {
    for (std::size_t r = 0; r < Rows; ++r) {
      const char* row = pictures[k][r];
      bool ended = false;
      for (int b = 0; b < bytes_per_row; ++b) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          if (!ended && row[b * 8 + bit] == '\0') ended = true;
          if (!ended && row[b * 8 + bit] == '#') byte = static_cast<std::uint8_t>(byte | (0x80u >> bit));
        }
        if (out.end < out.bytes.size()) out.bytes[out.end] = byte;
        ++out.end;
      }
    }
  }
}

constexpr PackedSource pack_pictures() {
  using namespace pictures;
  PackedSource out;
  append_set(out, ImageSet::Tear, TEAR);
  append_set(out, ImageSet::MouthIcon, MOUTH_ICON);
  append_set(out, ImageSet::Mouth, MOUTH);
  append_set(out, ImageSet::Smile, SMILE);
  append_set(out, ImageSet::Frown, FROWN);
  append_set(out, ImageSet::Tongue, TONGUE);
  append_set(out, ImageSet::EyesIcon, EYES_ICON);
  append_set(out, ImageSet::Eye, EYE);
  append_set(out, ImageSet::Wink, WINK);
  append_set(out, ImageSet::EarsIcon, EARS_ICON);
  append_set(out, ImageSet::Ear, EAR);
  append_set(out, ImageSet::Wiggle, WIGGLE);
  append_set(out, ImageSet::NoseIcon, NOSE_ICON);
  append_set(out, ImageSet::Nose, NOSE);
  append_set(out, ImageSet::HairIcon, HAIR_ICON);
  append_set(out, ImageSet::HairTile, HAIR_TILE);
  return out;
}

inline constexpr PackedSource PACKED = pack_pictures();

constexpr bool sets_land_on_catalogue() {
  for (int i = 0; i < IMAGE_SET_COUNT; ++i) {
    if (PACKED.set_start[static_cast<std::size_t>(i)] != IMAGE_CATALOGUE[static_cast<std::size_t>(i)].source_offset) {
      return false;
    }
  }
  return true;
}

// Every picture of the right size, every set in its place, nothing left over.
static_assert(pictures_match(pictures::TEAR, ImageSet::Tear), "Tear: wrong size or a malformed row");
static_assert(pictures_match(pictures::MOUTH_ICON, ImageSet::MouthIcon), "MouthIcon: wrong size or a malformed row");
static_assert(pictures_match(pictures::MOUTH, ImageSet::Mouth), "Mouth: wrong size or a malformed row");
static_assert(pictures_match(pictures::SMILE, ImageSet::Smile), "Smile: wrong size or a malformed row");
static_assert(pictures_match(pictures::FROWN, ImageSet::Frown), "Frown: wrong size or a malformed row");
static_assert(pictures_match(pictures::TONGUE, ImageSet::Tongue), "Tongue: wrong size or a malformed row");
static_assert(pictures_match(pictures::EYES_ICON, ImageSet::EyesIcon), "EyesIcon: wrong size or a malformed row");
static_assert(pictures_match(pictures::EYE, ImageSet::Eye), "Eye: wrong size or a malformed row");
static_assert(pictures_match(pictures::WINK, ImageSet::Wink), "Wink: wrong size or a malformed row");
static_assert(pictures_match(pictures::EARS_ICON, ImageSet::EarsIcon), "EarsIcon: wrong size or a malformed row");
static_assert(pictures_match(pictures::EAR, ImageSet::Ear), "Ear: wrong size or a malformed row");
static_assert(pictures_match(pictures::WIGGLE, ImageSet::Wiggle), "Wiggle: wrong size or a malformed row");
static_assert(pictures_match(pictures::NOSE_ICON, ImageSet::NoseIcon), "NoseIcon: wrong size or a malformed row");
static_assert(pictures_match(pictures::NOSE, ImageSet::Nose), "Nose: wrong size or a malformed row");
static_assert(pictures_match(pictures::HAIR_ICON, ImageSet::HairIcon), "HairIcon: wrong size or a malformed row");
static_assert(pictures_match(pictures::HAIR_TILE, ImageSet::HairTile), "HairTile: wrong size or a malformed row");
static_assert(sets_land_on_catalogue(), "a set does not start at its catalogue source offset");
static_assert(PACKED.end == IMAGE_SOURCE_SIZE, "the pictures do not fill the block exactly");
}  // namespace image_source_detail

// The 1-bit picture block: every picture of the catalogue, in catalogue order.
inline constexpr std::array<std::uint8_t, IMAGE_SOURCE_SIZE> IMAGE_SOURCE = image_source_detail::PACKED.bytes;

}  // namespace bobblekin
