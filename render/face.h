#pragma once
#include <cstdint>

#include "render/screen.h"
#include "shell/data_area.h"

namespace bobblekin {

// Where each feature's box has its top-left byte.
inline constexpr ScreenOffset MOUTH_ANCHOR = 0x12A7;
inline constexpr ScreenOffset EYE_ANCHOR_LEFT = 0x0DA5;
inline constexpr ScreenOffset EYE_ANCHOR_RIGHT = 0x0DAF;
inline constexpr ScreenOffset EAR_ANCHOR_LEFT = 0x0D9E;
inline constexpr ScreenOffset EAR_ANCHOR_RIGHT = 0x0DB8;
inline constexpr ScreenOffset NOSE_ANCHOR = 0x0DA9;
inline constexpr ScreenOffset HAIR_ANCHOR = 0x089D;

struct BoxSize {
  int rows;
  int bytes_per_row;
};
inline constexpr BoxSize MOUTH_BOX{16, 12}, EYE_BOX{16, 6}, EAR_BOX{24, 4}, NOSE_BOX{30, 8}, HAIR_TILE_BOX{8, 4};

static_assert(EYE_ANCHOR_RIGHT == EYE_ANCHOR_LEFT + 10 && EAR_ANCHOR_RIGHT == EAR_ANCHOR_LEFT + 26);
static_assert(MOUTH_ANCHOR == line_offset(118) + 55 && NOSE_ANCHOR == line_offset(86) + 57);
static_assert(HAIR_ANCHOR == line_offset(54) + 45);

// Draws the head outline and every chosen feature from the FaceState.
void draw_face();
// Draws one hair tile solid and returns the position 16 pixels to its right.
ScreenOffset draw_hair_tile(ScreenOffset position, ImageRef tile, std::uint8_t colour);

}  // namespace bobblekin
