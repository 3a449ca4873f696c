#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// What the window says over the picture, drawn on a layer of its own and
// never into the machine's screen memory, so that screenshots, recordings
// and videos hold only what the machine drew.
//
// Lines of text in the machine's own 8 x 8 font, light on a dark
// translucent ground, OVERLAY_LINE_PITCH pixels a line, with a margin of OVERLAY_MARGIN pixels all round, as
// ARGB pixels (SDL's ARGB8888), one pixel a font pixel.
struct OverlayPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
inline constexpr int OVERLAY_MARGIN = 4;
inline constexpr std::uint32_t OVERLAY_INK = 0xFFFFFFFF, OVERLAY_GROUND = 0xF0000000;
// Lines stand this far apart: a descender never touches the capitals below.
inline constexpr int OVERLAY_LINE_PITCH = 10;
OverlayPicture draw_overlay_text(const std::vector<std::string>& lines);

// How many of the font's characters a line of the overlay holds across a
// picture `width` pixels wide, its margins kept (at least 1).
int overlay_columns(int width);
// The lines broken at their spaces so that none is longer than `columns`,
// a word longer than that split where it must: a message is read whole on
// the smallest window, a file's name on a line of its own if need be.
std::vector<std::string> wrap_overlay_lines(const std::vector<std::string>& lines, int columns);

// The largest whole enlargement at which a picture of `w` x `h` fits into
// `room_w` x `room_h`, no more than `most`, and at least 1.
int overlay_scale(int w, int h, int room_w, int room_h, int most);

}  // namespace host
