#pragma once
#include <cstdint>

#include "render/screen.h"
#include "shell/data_area.h"

namespace bobblekin {

// Combines the source byte at the cursor into one screen byte, and moves the
// cursor on by one.
using PlotOp = void (*)(ImageRef& cursor, std::uint8_t colour, ScreenOffset at);

void plot_overlay(ImageRef& cursor, std::uint8_t colour, ScreenOffset at);
void plot_overlay_mirrored(ImageRef& cursor, std::uint8_t colour, ScreenOffset at);
void plot_solid(ImageRef& cursor, std::uint8_t colour, ScreenOffset at);
void plot_solid_mirrored(ImageRef& cursor, std::uint8_t colour, ScreenOffset at);

// The walkers apply a PlotOp over a rectangle; a null cursor draws nothing.
// blit_rect leaves the cursor after the image, blit_rect_keep where it was,
// blit_rect_mirrored walks each row right to left and leaves it after the image.
void blit_rect(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op, std::uint8_t colour);
void blit_rect_keep(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op,
                    std::uint8_t colour);
void blit_rect_mirrored(ImageRef& cursor, ScreenOffset top_left, int rows, int bytes_per_row, PlotOp op,
                        std::uint8_t colour);

}  // namespace bobblekin
