/*
 * Draws images of two-bit pixels from the data area. The walkers handle the rectangle and the step
 * between lines, while the PlotOp fetches a source byte, applies the colour and writes the result.
 * Both share the cursor, so an image's bytes must follow each other row by row without gaps.
 */
#include "render/blit.h"

#include "shell/pc.h"

namespace bobblekin {

namespace {
std::uint8_t take(ImageRef& cursor) { return data_byte(cursor++); }

// Source pixels of 3 take the colour and those of 0 keep the screen: s F0h with colour 55h over
// AAh gives 5Ah.
void overlay(std::uint8_t s, std::uint8_t colour, ScreenOffset at) {
  video_write(at, static_cast<std::uint8_t>((video_read(at) & ~s) | (s & colour)));
}
}  // namespace

void plot_overlay(ImageRef& cursor, std::uint8_t colour, ScreenOffset at) { overlay(take(cursor), colour, at); }
// Reversing the byte also swaps the two bits within each pixel, which leaves 0 and 3 intact but
// would turn 1 into 2.
void plot_overlay_mirrored(ImageRef& cursor, std::uint8_t colour, ScreenOffset at) {
  overlay(reverse_bits(take(cursor)), colour, at);
}
void plot_solid(ImageRef& cursor, std::uint8_t colour, ScreenOffset at) {
  video_write(at, static_cast<std::uint8_t>(take(cursor) & colour));
}
void plot_solid_mirrored(ImageRef& cursor, std::uint8_t colour, ScreenOffset at) {
  video_write(at, static_cast<std::uint8_t>(reverse_bits(take(cursor)) & colour));
}

void blit_rect(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op, std::uint8_t colour) {
  if (cursor == NO_IMAGE) return;
  for (ScreenOffset row = top_left; rows-- > 0; row = next_scan_line(row))
    for (int b = 0; b < bytes_per_row; ++b) op(cursor, colour, static_cast<ScreenOffset>(row + b));
}

void blit_rect_keep(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op,
                    std::uint8_t colour) {
  ImageRef walk = cursor;
  blit_rect(walk, top_left, rows, bytes_per_row, op, colour);
}

// Turns only the order of bytes, so the op must mirror the pixels inside each. With four bytes a
// row at offset 100, the writes go to 103, 102, 101, 100.
void blit_rect_mirrored(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op,
                        std::uint8_t colour) {
  if (cursor == NO_IMAGE) return;
  // Each row starts one past its right end, where the step to the next line is taken.
  for (auto past_end = static_cast<ScreenOffset>(top_left + bytes_per_row); rows-- > 0; past_end = next_scan_line(past_end))
    for (int b = 1; b <= bytes_per_row; ++b) op(cursor, colour, static_cast<ScreenOffset>(past_end - b));
}

}  // namespace bobblekin
