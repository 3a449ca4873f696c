/*
 * Composes the face from the images and colours held in the FaceState. The outline comes from a
 * table in the data area and is written directly; the features go through the blit walkers. Mouth,
 * eyes, ears and nose are overlaid, so what lies under their empty pixels remains, while hair
 * comes last and replaces everything beneath its tiles.
 */
#include "render/face.h"

#include <array>
#include <initializer_list>

#include "render/blit.h"
#include "shell/pc.h"

namespace bobblekin {

namespace {

constexpr int TILE_ROW_STEP = 0x140;  // eight lines down

struct HairRow {
  int tile_row;  // counted in tiles from the top line 54
  std::initializer_list<int> byte_offsets;
};

// The full crop, with two tiles framing each cheek, and the short cap.
const HairRow FULL_HAIR[] = {
    {0, {0, 4, 8, 12, 16, 20, 24, 28}}, {1, {0, 4, 8, 12, 16, 20, 24, 28}}, {2, {0, 4, 8, 20, 24, 28}},
    {3, {0, 4, 24, 28}},                {7, {2, 26}},                      {8, {2, 26}},
};
const HairRow SHORT_HAIR[] = {
    {0, {8, 12, 16, 20}}, {1, {4, 8, 12, 16, 20, 24}}, {2, {4, 8, 20, 24}}, {3, {4, 24}},
};

void draw_head_outline() {
  for (int e = 0; e < 45; ++e) {
    const std::uint16_t entry = static_cast<std::uint16_t>(HEAD_OUTLINE_OFFSET + 3 * e);
    const int r = data_byte(entry);
    const int d = data_byte(static_cast<std::uint16_t>(entry + 1));
    const std::uint8_t p = data_byte(static_cast<std::uint16_t>(entry + 2));
    const std::uint8_t q = reverse_bits(p);
    const int top = 0x2000 * (r % 2) + 80 * (32 + r / 2);
    const int bottom = 0x2000 * (1 - r % 2) + 80 * (69 - r / 2);
    video_write(static_cast<ScreenOffset>(top + 50 + d), p);
    video_write(static_cast<ScreenOffset>(top + 71 - d), q);
    video_write(static_cast<ScreenOffset>(bottom + 71 - d), q);
    video_write(static_cast<ScreenOffset>(bottom + 50 + d), p);
  }
}

// The first walk must leave the cursor in place, because the mirrored one reads the same bytes
// again for the right side.
void draw_pair(ImageRef image, ScreenOffset left, ScreenOffset right, BoxSize box, std::uint8_t colour) {
  blit_rect_keep(image, left, box.rows, box.bytes_per_row, plot_overlay, colour);
  blit_rect_mirrored(image, right, box.rows, box.bytes_per_row, plot_overlay_mirrored, colour);
}

template <std::size_t N>
void draw_hair(const HairRow (&layout)[N], ImageRef tile, std::uint8_t colour) {
  for (const HairRow& row : layout)
    for (int offset : row.byte_offsets)
      draw_hair_tile(static_cast<ScreenOffset>(HAIR_ANCHOR + row.tile_row * TILE_ROW_STEP + offset), tile, colour);
}

}  // namespace

ScreenOffset draw_hair_tile(ScreenOffset position, ImageRef tile, std::uint8_t colour) {
  blit_rect_keep(tile, position, HAIR_TILE_BOX.rows, HAIR_TILE_BOX.bytes_per_row, plot_solid, colour);
  return static_cast<ScreenOffset>(position + HAIR_TILE_BOX.bytes_per_row);
}

void draw_face() {
  const FaceState& face = data().face;
  // Comes first because it overwrites whole screen bytes and would wipe feature pixels sharing
  // them.
  draw_head_outline();
  // A copy, since blit_rect advances its cursor and the FaceState must keep the image's start.
  ImageRef mouth = face.mouth_image;
  blit_rect(mouth, MOUTH_ANCHOR, MOUTH_BOX.rows, MOUTH_BOX.bytes_per_row, plot_overlay, face.feature_colour[MOUTH]);
  if (face.eye_image != NO_IMAGE)
    draw_pair(face.eye_image, EYE_ANCHOR_LEFT, EYE_ANCHOR_RIGHT, EYE_BOX, face.feature_colour[EYES]);
  if (face.ear_image != NO_IMAGE)
    draw_pair(face.ear_image, EAR_ANCHOR_LEFT, EAR_ANCHOR_RIGHT, EAR_BOX, face.feature_colour[EARS]);
  ImageRef nose = face.nose_image;
  blit_rect(nose, NOSE_ANCHOR, NOSE_BOX.rows, NOSE_BOX.bytes_per_row, plot_overlay, face.feature_colour[NOSE]);
  if (face.hair_image == NO_IMAGE) return;
  if (face.hair_variant & 1) draw_hair(SHORT_HAIR, face.hair_image, face.feature_colour[HAIR]);
  else draw_hair(FULL_HAIR, face.hair_image, face.feature_colour[HAIR]);
}

}  // namespace bobblekin
